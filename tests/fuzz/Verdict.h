// What a fuzz property says of one input. The same checks serve the libFuzzer targets, which turn
// a broken property into a crash so that libFuzzer keeps the input, and the replay tests of the
// normal build, which report it as a test failure.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz {

// Empty while the property holds; otherwise what went wrong, for a human.
using Verdict = std::string;

// For LLVMFuzzerTestOneInput: libFuzzer saves an input only when the process dies on it.
inline int abortIfBroken(const Verdict& verdict) {
  if (!verdict.empty()) {
    std::fprintf(stderr, "fuzz property broken: %s\n", verdict.c_str());
    std::abort();
  }
  return 0;
}

}  // namespace fuzz

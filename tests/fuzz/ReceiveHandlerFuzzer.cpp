// libFuzzer target: the receive handler, from the raw report to the decoded mirror.
#include <cstddef>
#include <cstdint>
#include <span>

#include "tests/fuzz/ReceiveHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Built on the first input and kept for the whole run: starting a link per input would be all
  // the fuzzer measures. Never destroyed, so its input thread lives until the process ends.
  static fuzz::ReceiveHarness* const harness = new fuzz::ReceiveHarness();
  return fuzz::abortIfBroken(harness->check(std::span(data, size)));
}

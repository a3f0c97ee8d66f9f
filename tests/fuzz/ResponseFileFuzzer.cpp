// libFuzzer target: the reader of saved responses on arbitrary files.
#include <cstddef>
#include <cstdint>
#include <span>

#include "tests/fuzz/ResponseFileProperty.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fuzz::abortIfBroken(fuzz::checkResponseFile(std::span(data, size)));
}

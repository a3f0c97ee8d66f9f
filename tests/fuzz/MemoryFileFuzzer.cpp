// libFuzzer target: the daemon's memories file on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <span>

#include "tests/fuzz/MemoryFileProperty.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fuzz::abortIfBroken(fuzz::checkMemoryFile(std::span(data, size)));
}

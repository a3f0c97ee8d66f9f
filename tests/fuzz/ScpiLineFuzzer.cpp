// libFuzzer target: the SCPI parser and executor on arbitrary client lines.
#include <cstddef>
#include <cstdint>
#include <span>

#include "tests/fuzz/ScpiLineProperty.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fuzz::abortIfBroken(fuzz::checkScpiLines(std::span(data, size)));
}

// libFuzzer target: the frequency conversions and EncodeGenBlock on arbitrary doubles.
#include <cstddef>
#include <cstdint>
#include <span>

#include "tests/fuzz/FrequencyEncodingProperty.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fuzz::abortIfBroken(fuzz::checkFrequencyEncoding(std::span(data, size)));
}

// libFuzzer target: record marking, ONC RPC and the VXI-11 channels on an arbitrary TCP stream.
#include <cstddef>
#include <cstdint>
#include <span>

#include "tests/fuzz/Vxi11RecordProperty.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fuzz::abortIfBroken(fuzz::checkVxi11Records(std::span(data, size)));
}

// libFuzzer target: the HID report-descriptor parser.
#include <cstddef>
#include <cstdint>
#include <span>

#include "tests/fuzz/ReportDescriptorProperty.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fuzz::abortIfBroken(fuzz::checkReportDescriptor(std::span(data, size)));
}

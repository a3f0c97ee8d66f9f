// Report lengths from a HID report descriptor, counted the way Windows' HIDP_CAPS counts them.
// Pure: no operating system. Used where the system offers no capability query of its own
// (hidraw's sysfs descriptor, the IOKit descriptor property).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "device/hid/HidBackend.h"

namespace hid {

// The longest report a descriptor may declare, in bytes without the report-ID slot. No HID
// transport carries more, and the Linux kernel refuses descriptors that declare more.
inline constexpr std::size_t MaxReportDataBytes = 16384;

struct ReportLayout {
  // Longest input and output report in bytes, plus the report-ID byte slot, which is counted even
  // when the device has no report IDs; 0 for a direction that has no report at all.
  HidCaps caps;
  // True when the descriptor declares report IDs: then every report starts with its ID.
  bool usesReportIds = false;
};

// Nothing when the descriptor cannot be parsed: an item cut off by the end of the data, a report ID
// of 0 or above 255, a report size or count no device uses, a report longer than
// MaxReportDataBytes, a Pop without Push, a Push stack overflow, or unbalanced collections.
// Never reads outside `descriptor`.
std::optional<ReportLayout> parseReportDescriptor(std::span<const std::uint8_t> descriptor);

}  // namespace hid

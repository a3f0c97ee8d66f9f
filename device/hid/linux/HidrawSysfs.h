// The report descriptor of a hidraw device, as the kernel shows it in sysfs. Reading it needs no
// access to the device node, so the lengths are known even for devices the user may not open.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "device/hid/ReportDescriptor.h"

namespace hid {

// Where the kernel lists hidraw nodes; each has device/report_descriptor below it.
inline const std::filesystem::path HidrawClassDir = "/sys/class/hidraw";

// Layout of the device at a hidraw path such as "/dev/hidraw3", read below classDir. Nothing when
// the path is not a hidraw node, or the descriptor cannot be read or parsed.
std::optional<ReportLayout> readHidrawReportLayout(const std::string& devicePath,
                                                   const std::filesystem::path& classDir);

}  // namespace hid

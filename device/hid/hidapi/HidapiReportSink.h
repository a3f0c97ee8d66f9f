// Writes through a hidapi handle of its own (Windows, macOS), apart from the handle that the input
// thread reads through.
#pragma once

#include <memory>
#include <string>

#include "device/hid/hidapi/BoundedWriter.h"

namespace hid {

// Null when hidapi cannot open the path.
std::unique_ptr<ReportSink> openHidapiReportSink(const std::string& path);

}  // namespace hid

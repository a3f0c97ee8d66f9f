// The HID devices of a Windows machine through the system's own HID services: SetupAPI lists the
// device interfaces, the HID class driver (HidD_*, HidP_*) gives IDs, product strings and report
// lengths, and overlapped ReadFile/WriteFile carry the reports. Nothing beyond what MinGW-w64
// ships (setupapi, hid), so every line of it is built and run under Wine here.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "device/hid/HidBackend.h"
#include "device/hid/windows/OverlappedConnection.h"

namespace hid::win {

// instanceId is the device interface path in UTF-8. Windows gives a device unplugged and plugged
// again the same path, so instanceTag stays empty: every plug or unplug sends a device-change
// message, and the rescan that follows it sees the gap.
std::unique_ptr<HidBackend> makeWin32HidBackend();

// The instance identities of the present devices, in the order SetupAPI lists them.
std::vector<std::string> listWin32HidInstanceIds();

// Why a device could not be opened: accessDenied for ERROR_ACCESS_DENIED (the device is another's,
// or the system's own), errorCode from GetLastError(), reason in FormatMessageW's words, UTF-8.
using OpenFailure = hid::OpenFailure;
struct OpenOutcome {
  std::unique_ptr<OverlappedConnection> connection;  // null when the device could not be opened
  OpenFailure failure;                               // why, when connection is null
};

// Opens the device at instanceId for overlapped reading and writing.
OpenOutcome openForReadWrite(const std::string& instanceId);

}  // namespace hid::win

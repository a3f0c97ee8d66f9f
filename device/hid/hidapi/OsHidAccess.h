// What the hidapi backend needs of the operating system beyond hidapi 0.13 itself, in
// linux/OsHidAccess.cpp. (Windows has a backend of its own in windows/, over the system's HID
// services.)
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "device/hid/HidBackend.h"
#include "device/hid/ReportDescriptor.h"
#include "device/hid/hidapi/BoundedWriter.h"

namespace hid::os {

// Runs once, before the first hidapi call of the process.
void prepareHidapi();

// One HID device as the system lists it: hidapi's path and the IDs.
struct ListedHidDevice {
  std::string path;
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;
  // Tells this device from another listed later under the same path (see BackendDeviceInfo).
  std::string instanceTag;
};

// The HID devices present now, each once. A device that goes while they are listed is left out
// or listed; it never ends the program.
std::vector<ListedHidDevice> listHidDevices();

// The product string of the device at a hidapi path, read without opening it; nothing when it has
// none or has gone. Unlike the listing, it does not wait for the system to have set the device
// up, which the system may be doing again for a device already listed (an access change).
std::optional<std::u16string> readProductString(const std::string& path);

// The serial number string of the device at a hidapi path, read as the product string is.
std::optional<std::u16string> readSerialNumberString(const std::string& path);

// The report lengths and report-ID use of the device at a hidapi path; nothing when the system
// will not tell (hidapi 0.13 has no call for the report descriptor).
std::optional<ReportLayout> readReportLayout(const std::string& path);

// A write channel to the device at a hidapi path, apart from the handle that the input thread
// reads through: hidapi keeps per-handle error text that a read and a write on two threads would
// both rewrite. Null when the device cannot be opened for writing.
std::unique_ptr<ReportSink> openReportSink(const std::string& path);

// Why the device at a hidapi path cannot be opened for reading and writing, in the system's own
// words; nothing when it can, or where the system offers no check of its own. Asked after
// hidapi's own open has failed, which leaves no dependable error code behind: it formats its
// error text after the failed call, which may overwrite errno.
std::optional<OpenFailure> readWriteAccessFailure(const std::string& path);

// The calling thread's last system error code (errno, GetLastError), and its reset.
void clearSystemError();
std::uint32_t lastSystemError();

// The code a failed read reports when the system left none: hidapi signals a gone device that
// way (a hang-up on hidraw).
std::uint32_t deviceGoneError();

}  // namespace hid::os

// The HID devices of this machine through hidapi: hidraw on Linux, the system's own HID services
// on Windows and macOS.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "device/hid/HidBackend.h"

namespace hid {

// Listing and product strings need no access to the devices; open() needs read and write access.
// A connection reads report-ID first (a 0 byte in front for devices without report IDs), reports a
// gone device as ReadResult::Failed with the system's code (EIO on Linux and macOS,
// ERROR_DEVICE_NOT_CONNECTED on Windows) at once on every read, and gives up a write that the
// device has not taken within WriteTimeout.
std::unique_ptr<HidBackend> makeHidapiBackend();

// The hidapi paths of the present devices, once each, in the order hidapi lists them.
std::vector<std::string> listHidapiDevicePaths();

}  // namespace hid

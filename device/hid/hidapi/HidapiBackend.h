// The HID devices of a Linux machine through hidapi's hidraw backend.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "device/hid/HidBackend.h"

namespace hid {

// Listing and product strings need no access to the devices; open() needs read and write access.
// A connection reads report-ID first (a 0 byte in front for devices without report IDs), reports a
// gone device as ReadResult::Failed with the system's code (EIO) at once on every read, and gives
// up a write that the device has not taken within WriteTimeout.
std::unique_ptr<HidBackend> makeHidapiBackend();

// The hidapi paths of the present devices, once each, in the order hidapi lists them.
std::vector<std::string> listHidapiDevicePaths();

}  // namespace hid

// hidapi's own device listing, for the systems where hid_enumerate copes with devices that go
// while it lists (Windows, macOS).
#pragma once

#include <vector>

#include "device/hid/hidapi/OsHidAccess.h"

namespace hid {

std::vector<os::ListedHidDevice> listHidDevicesWithHidapi();

}  // namespace hid

// What an open HID device handle tells without any read or write: its product and serial number
// strings and its report lengths.
#pragma once

// clang-format off
#include <windows.h>
// clang-format on

#include <optional>
#include <string>

#include "device/hid/HidBackend.h"

namespace hid::win {

// At most MaxProductStringUnits UTF-16 units; nothing when the device will not say.
std::optional<std::u16string> readProductString(HANDLE device);
// The same for the serial number string.
std::optional<std::u16string> readSerialNumberString(HANDLE device);

// Straight from the HID class driver's HIDP_CAPS; all zeros when it will not say.
HidCaps readCaps(HANDLE device);

}  // namespace hid::win

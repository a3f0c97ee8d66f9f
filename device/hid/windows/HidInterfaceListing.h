// The system's present HID device interfaces, through SetupAPI, with the USB IDs each declares.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hid::win {

struct HidInterface {
  std::wstring path;  // the device interface path, which CreateFileW opens
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;
};

// In the order SetupAPI lists them. An interface that goes while it is listed, or whose attributes
// cannot be read, is left out.
std::vector<HidInterface> listHidInterfaces();

}  // namespace hid::win

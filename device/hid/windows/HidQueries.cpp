#include "device/hid/windows/HidQueries.h"

// clang-format off
#include <windows.h>
// clang-format on

#include <array>
#include <span>

#include "device/hid/windows/HidSdk.h"
#include "device/hid/windows/OwnedHandle.h"
#include "device/hid/windows/ProductStringBuffer.h"

namespace hid::win {

namespace {

// The class driver's parsed report descriptor, freed with its owner.
class PreparsedData {
 public:
  explicit PreparsedData(HANDLE device) {
    if (HidD_GetPreparsedData(device, &data_)) {
      countObjectOpened();
    } else {
      data_ = nullptr;
    }
  }
  ~PreparsedData() {
    if (data_ != nullptr) {
      HidD_FreePreparsedData(data_);
      countObjectClosed();
    }
  }
  PreparsedData(const PreparsedData&) = delete;
  PreparsedData& operator=(const PreparsedData&) = delete;

  PHIDP_PREPARSED_DATA get() const { return data_; }

 private:
  PHIDP_PREPARSED_DATA data_ = nullptr;
};

// One of the device's strings, read by the class driver's call for it.
std::optional<std::u16string> readDeviceString(HANDLE device,
                                               decltype(&HidD_GetProductString) read) {
  // Zero-filled, and the last unit never handed over: the text always ends inside the buffer.
  std::array<wchar_t, ProductStringBufferUnits> units{};
  const ULONG bytes = static_cast<ULONG>((units.size() - 1) * sizeof(wchar_t));
  if (!read(device, units.data(), bytes)) {
    return std::nullopt;
  }
  std::array<char16_t, ProductStringBufferUnits> text{};
  for (std::size_t i = 0; i < units.size(); ++i) {
    text[i] = static_cast<char16_t>(units[i]);
  }
  return productStringFromBuffer(text);
}

}  // namespace

std::optional<std::u16string> readProductString(HANDLE device) {
  return readDeviceString(device, HidD_GetProductString);
}

std::optional<std::u16string> readSerialNumberString(HANDLE device) {
  return readDeviceString(device, HidD_GetSerialNumberString);
}

HidCaps readCaps(HANDLE device) {
  const PreparsedData data(device);
  if (data.get() == nullptr) {
    return HidCaps{};
  }
  HIDP_CAPS caps{};
  if (HidP_GetCaps(data.get(), &caps) != HIDP_STATUS_SUCCESS) {
    return HidCaps{};
  }
  return HidCaps{caps.InputReportByteLength, caps.OutputReportByteLength};
}

}  // namespace hid::win

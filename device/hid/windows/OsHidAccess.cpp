// Windows: hidapi's winapi backend; report lengths straight from the HID class driver.
#include "device/hid/hidapi/OsHidAccess.h"

// clang-format off
#include <windows.h>
#include <hidsdi.h>
#include <hidpi.h>
// clang-format on

#include <type_traits>
#include <vector>

#include "device/hid/hidapi/HidapiListing.h"
#include "device/hid/hidapi/HidapiReportSink.h"

namespace hid::os {

namespace {

struct HandleCloser {
  void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using UniqueHandle = std::unique_ptr<std::remove_pointer_t<HANDLE>, HandleCloser>;

struct PreparsedDataFreer {
  void operator()(PHIDP_PREPARSED_DATA data) const { HidD_FreePreparsedData(data); }
};
using UniquePreparsedData =
    std::unique_ptr<std::remove_pointer_t<PHIDP_PREPARSED_DATA>, PreparsedDataFreer>;

// hidapi paths are UTF-8 forms of the system's UTF-16 device paths.
std::wstring widePath(const std::string& path) {
  const int size = static_cast<int>(path.size());
  const int units = MultiByteToWideChar(CP_UTF8, 0, path.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(units > 0 ? units : 0), L'\0');
  if (units > 0) {
    MultiByteToWideChar(CP_UTF8, 0, path.data(), size, wide.data(), units);
  }
  return wide;
}

// True when any field of the given kind sits in a numbered report.
template <typename FieldCaps, typename GetFieldCaps>
bool anyNumberedField(GetFieldCaps getFieldCaps, HIDP_REPORT_TYPE type, USHORT count,
                      PHIDP_PREPARSED_DATA data) {
  if (count == 0) {
    return false;
  }
  std::vector<FieldCaps> fields(count);
  USHORT length = count;
  if (getFieldCaps(type, fields.data(), &length, data) != HIDP_STATUS_SUCCESS) {
    return false;
  }
  for (USHORT i = 0; i < length && i < count; ++i) {
    if (fields[i].ReportID != 0) {
      return true;
    }
  }
  return false;
}

}  // namespace

void prepareHidapi() {}

std::optional<ReportLayout> readReportLayout(const std::string& path) {
  // No read or write right is asked for: the capabilities are readable even for devices whose
  // reports Windows keeps to itself (keyboards, mice).
  const HANDLE raw = CreateFileW(widePath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, 0, nullptr);
  if (raw == INVALID_HANDLE_VALUE) {
    return std::nullopt;
  }
  const UniqueHandle handle(raw);
  PHIDP_PREPARSED_DATA rawData = nullptr;
  if (!HidD_GetPreparsedData(handle.get(), &rawData)) {
    return std::nullopt;
  }
  const UniquePreparsedData data(rawData);
  HIDP_CAPS caps{};
  if (HidP_GetCaps(data.get(), &caps) != HIDP_STATUS_SUCCESS) {
    return std::nullopt;
  }
  // Called through lambdas: the SDK may define these two as macros.
  const auto valueCaps = [](HIDP_REPORT_TYPE type, HIDP_VALUE_CAPS* fields, USHORT* length,
                            PHIDP_PREPARSED_DATA preparsed) {
    return HidP_GetValueCaps(type, fields, length, preparsed);
  };
  const auto buttonCaps = [](HIDP_REPORT_TYPE type, HIDP_BUTTON_CAPS* fields, USHORT* length,
                             PHIDP_PREPARSED_DATA preparsed) {
    return HidP_GetButtonCaps(type, fields, length, preparsed);
  };
  const bool usesReportIds = anyNumberedField<HIDP_VALUE_CAPS>(
                                 valueCaps, HidP_Input, caps.NumberInputValueCaps, data.get()) ||
                             anyNumberedField<HIDP_BUTTON_CAPS>(
                                 buttonCaps, HidP_Input, caps.NumberInputButtonCaps, data.get()) ||
                             anyNumberedField<HIDP_VALUE_CAPS>(
                                 valueCaps, HidP_Output, caps.NumberOutputValueCaps, data.get()) ||
                             anyNumberedField<HIDP_BUTTON_CAPS>(
                                 buttonCaps, HidP_Output, caps.NumberOutputButtonCaps, data.get());
  return ReportLayout{HidCaps{caps.InputReportByteLength, caps.OutputReportByteLength},
                      usesReportIds};
}

std::vector<ListedHidDevice> listHidDevices() {
  return listHidDevicesWithHidapi();
}

std::unique_ptr<ReportSink> openReportSink(const std::string& path) {
  return openHidapiReportSink(path);
}

// hidapi's open decides here; its failure is told without the system's text.
std::optional<OpenFailure> readWriteAccessFailure(const std::string& /*path*/) {
  return std::nullopt;
}

void clearSystemError() {
  SetLastError(ERROR_SUCCESS);
}

std::uint32_t lastSystemError() {
  return GetLastError();
}

std::uint32_t deviceGoneError() {
  return ERROR_DEVICE_NOT_CONNECTED;
}

}  // namespace hid::os

#include "device/hid/windows/Win32HidBackend.h"

// clang-format off
#include <windows.h>
// clang-format on

#include <cstddef>
#include <limits>
#include <utility>

#include "device/hid/WideText.h"
#include "device/hid/windows/HidInterfaceListing.h"
#include "device/hid/windows/HidQueries.h"
#include "device/hid/windows/OwnedHandle.h"
#include "device/hid/windows/SystemErrorText.h"

namespace hid::win {

namespace {

constexpr std::size_t WholeText = std::numeric_limits<std::size_t>::max();

std::wstring widePath(const std::string& instanceId) {
  const std::u16string units = utf16FromUtf8(instanceId, WholeText);
  return std::wstring(units.begin(), units.end());
}

std::string instanceIdOf(const std::wstring& path) {
  return utf8FromUtf16(std::u16string(path.begin(), path.end()));
}

class Win32HidBackend final : public HidBackend {
 public:
  std::vector<BackendDeviceInfo> listDevices() override {
    std::vector<BackendDeviceInfo> devices;
    for (const HidInterface& device : listHidInterfaces()) {
      devices.push_back(
          BackendDeviceInfo{instanceIdOf(device.path), device.vendorId, device.productId, {}});
    }
    return devices;
  }

  OpenResult open(const std::string& instanceId) override {
    OpenOutcome opened = openForReadWrite(instanceId);
    return OpenResult{std::move(opened.connection), std::move(opened.failure)};
  }

  std::optional<std::u16string> productString(const std::string& instanceId) override {
    const OwnedHandle device = openDevicePath(widePath(instanceId), 0);
    if (!device) {
      return std::nullopt;
    }
    return readProductString(device.get());
  }

  std::optional<std::u16string> serialNumberString(const std::string& instanceId) override {
    const OwnedHandle device = openDevicePath(widePath(instanceId), 0);
    if (!device) {
      return std::nullopt;
    }
    return readSerialNumberString(device.get());
  }

  HidCaps caps(const std::string& instanceId) override {
    const OwnedHandle device = openDevicePath(widePath(instanceId), 0);
    if (!device) {
      return HidCaps{};
    }
    return readCaps(device.get());
  }
};

}  // namespace

std::unique_ptr<HidBackend> makeWin32HidBackend() {
  return std::make_unique<Win32HidBackend>();
}

std::vector<std::string> listWin32HidInstanceIds() {
  std::vector<std::string> ids;
  for (const HidInterface& device : listHidInterfaces()) {
    ids.push_back(instanceIdOf(device.path));
  }
  return ids;
}

OpenOutcome openForReadWrite(const std::string& instanceId) {
  OwnedHandle device =
      openDevicePath(widePath(instanceId), GENERIC_READ | GENERIC_WRITE, FILE_FLAG_OVERLAPPED);
  if (!device) {
    const DWORD error = GetLastError();
    return OpenOutcome{nullptr,
                       OpenFailure{error == ERROR_ACCESS_DENIED, error, systemErrorText(error)}};
  }
  const HidCaps caps = readCaps(device.get());
  return OpenOutcome{
      std::make_unique<OverlappedConnection>(std::move(device), caps.InputReportByteLength), {}};
}

}  // namespace hid::win

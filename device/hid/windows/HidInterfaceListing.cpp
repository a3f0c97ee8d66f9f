#include "device/hid/windows/HidInterfaceListing.h"

// clang-format off
#include <windows.h>
#include <setupapi.h>
// clang-format on

#include <cstddef>
#include <optional>
#include <vector>

#include "device/hid/windows/HidSdk.h"
#include "device/hid/windows/OwnedHandle.h"

namespace hid::win {

namespace {

// A SetupAPI device information list, destroyed with its owner.
class InterfaceList {
 public:
  explicit InterfaceList(const GUID& interfaceClass)
      : list_(SetupDiGetClassDevsW(&interfaceClass, nullptr, nullptr,
                                   DIGCF_PRESENT | DIGCF_DEVICEINTERFACE)) {
    if (list_ != INVALID_HANDLE_VALUE) {
      countObjectOpened();
    }
  }
  ~InterfaceList() {
    if (list_ != INVALID_HANDLE_VALUE) {
      SetupDiDestroyDeviceInfoList(list_);
      countObjectClosed();
    }
  }
  InterfaceList(const InterfaceList&) = delete;
  InterfaceList& operator=(const InterfaceList&) = delete;

  bool valid() const { return list_ != INVALID_HANDLE_VALUE; }
  HDEVINFO get() const { return list_; }

 private:
  HDEVINFO list_;
};

// The path of one listed interface; nothing when it went meanwhile.
std::optional<std::wstring> interfacePath(HDEVINFO list, SP_DEVICE_INTERFACE_DATA& data) {
  DWORD required = 0;
  SetupDiGetDeviceInterfaceDetailW(list, &data, nullptr, 0, &required, nullptr);
  if (required < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) {
    return std::nullopt;
  }
  // The detail record is a header followed by the path; DWORD-aligned storage holds it.
  std::vector<DWORD> storage((required + sizeof(DWORD) - 1) / sizeof(DWORD));
  auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(storage.data());
  detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
  if (!SetupDiGetDeviceInterfaceDetailW(list, &data, detail, required, nullptr, nullptr)) {
    return std::nullopt;
  }
  return std::wstring(detail->DevicePath);
}

}  // namespace

std::vector<HidInterface> listHidInterfaces() {
  GUID hidClass{};
  HidD_GetHidGuid(&hidClass);
  std::vector<HidInterface> interfaces;
  const InterfaceList list(hidClass);
  if (!list.valid()) {
    return interfaces;
  }
  SP_DEVICE_INTERFACE_DATA data{};
  data.cbSize = sizeof(data);
  for (DWORD index = 0; SetupDiEnumDeviceInterfaces(list.get(), nullptr, &hidClass, index, &data);
       ++index) {
    std::optional<std::wstring> path = interfacePath(list.get(), data);
    if (!path) {
      continue;
    }
    // No read or write right: the IDs of every HID device are readable, the system's own
    // keyboards and mice included.
    const OwnedHandle device = openDevicePath(*path, 0);
    if (!device) {
      continue;
    }
    HIDD_ATTRIBUTES attributes{};
    attributes.Size = sizeof(attributes);
    if (!HidD_GetAttributes(device.get(), &attributes)) {
      continue;
    }
    interfaces.push_back(HidInterface{std::move(*path), attributes.VendorID, attributes.ProductID});
  }
  return interfaces;
}

}  // namespace hid::win

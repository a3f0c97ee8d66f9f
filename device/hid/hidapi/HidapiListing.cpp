#include "device/hid/hidapi/HidapiListing.h"

#include <hidapi.h>

#include <unordered_set>

#include "device/hid/WideText.h"

namespace hid {

std::vector<os::ListedHidDevice> listHidDevicesWithHidapi() {
  std::vector<os::ListedHidDevice> devices;
  std::unordered_set<std::string> seen;
  hid_device_info* const all = hid_enumerate(0, 0);
  for (const hid_device_info* info = all; info != nullptr; info = info->next) {
    // hidapi lists a device once per top-level collection, each time with the same path.
    if (info->path == nullptr || !seen.insert(info->path).second) {
      continue;
    }
    os::ListedHidDevice device{info->path, info->vendor_id, info->product_id, {}, {}};
    if (info->product_string != nullptr) {
      device.productString = utf16FromWide(info->product_string);
    }
    devices.push_back(std::move(device));
  }
  hid_free_enumeration(all);
  return devices;
}

}  // namespace hid

// Linux: hidapi's hidraw backend.
#include "device/hid/SystemHidBackend.h"

#include "device/hid/hidapi/HidapiBackend.h"

namespace hid {

std::unique_ptr<HidBackend> makeSystemHidBackend() {
  return makeHidapiBackend();
}

std::vector<std::string> listSystemHidInstanceIds() {
  return listHidapiDevicePaths();
}

}  // namespace hid

// Windows: the system's own HID services.
#include "device/hid/SystemHidBackend.h"

#include "device/hid/windows/Win32HidBackend.h"

namespace hid {

std::unique_ptr<HidBackend> makeSystemHidBackend() {
  return win::makeWin32HidBackend();
}

std::vector<std::string> listSystemHidInstanceIds() {
  return win::listWin32HidInstanceIds();
}

}  // namespace hid

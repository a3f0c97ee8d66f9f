#include "cli/ToolChangeSource.h"
#include "device/hid/SystemDeviceChangeSource.h"

std::unique_ptr<hid::DeviceChangeSource> makeToolChangeSource() {
  return hid::makeSystemDeviceChangeSource();
}

// macOS: periodic looks at the device list.
#include "device/hid/SystemDeviceChangeSource.h"

#include "device/hid/PeriodicChangeSource.h"
#include "device/hid/hidapi/HidapiBackend.h"

namespace hid {

std::unique_ptr<DeviceChangeSource> makeSystemDeviceChangeSource() {
  return std::make_unique<PeriodicChangeSource>(DeviceLookPeriod, listHidapiDevicePaths);
}

}  // namespace hid

// Linux: udev notifications, or periodic looks at the device list when no monitor can be had.
#include "device/hid/SystemDeviceChangeSource.h"

#include "device/hid/PeriodicChangeSource.h"
#include "device/hid/hidapi/HidapiBackend.h"
#include "device/hid/linux/UdevChangeSource.h"

namespace hid {

std::unique_ptr<DeviceChangeSource> makeSystemDeviceChangeSource() {
  if (auto udev = UdevChangeSource::create()) {
    return udev;
  }
  return std::make_unique<PeriodicChangeSource>(DeviceLookPeriod, listHidapiDevicePaths);
}

}  // namespace hid

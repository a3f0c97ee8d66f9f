// Windows: the device-change window message, or periodic looks at the device list when the
// notification window cannot be had.
#include "device/hid/SystemDeviceChangeSource.h"

#include "device/hid/PeriodicChangeSource.h"
#include "device/hid/windows/DeviceNotifyChangeSource.h"
#include "device/hid/windows/Win32HidBackend.h"

namespace hid {

std::unique_ptr<DeviceChangeSource> makeSystemDeviceChangeSource() {
  if (auto notify = DeviceNotifyChangeSource::create()) {
    return notify;
  }
  return std::make_unique<PeriodicChangeSource>(DeviceLookPeriod, win::listWin32HidInstanceIds);
}

}  // namespace hid

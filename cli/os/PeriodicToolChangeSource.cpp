#include "cli/ToolChangeSource.h"
#include "device/hid/PeriodicChangeSource.h"
#include "device/hid/SystemDeviceChangeSource.h"
#include "device/hid/SystemHidBackend.h"

std::unique_ptr<hid::DeviceChangeSource> makeToolChangeSource() {
  return std::make_unique<hid::PeriodicChangeSource>(hid::DeviceLookPeriod,
                                                     hid::listSystemHidInstanceIds);
}

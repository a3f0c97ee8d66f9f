// The operating system's device-change notifications for HID devices. One source file per system
// implements the factory: linux/ (a udev monitor), windows/ (the device-change window message).
#pragma once

#include <chrono>
#include <memory>

#include "device/hid/EventLoop.h"

namespace hid {

// How often the device list is looked at where the system sends no notification.
inline constexpr std::chrono::milliseconds DeviceLookPeriod{1000};

// Call on the window's thread: on Windows the notifications arrive through a window of that thread.
std::unique_ptr<DeviceChangeSource> makeSystemDeviceChangeSource();

}  // namespace hid

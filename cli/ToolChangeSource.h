// Where the tool hears of plugged and unplugged devices: the system's notifications where they
// come through a descriptor the tool's loop can wait for (udev), periodic looks at the device
// list elsewhere (the Windows notifications need a window, which the tool does not have).
#pragma once

#include <memory>

#include "device/hid/EventLoop.h"

std::unique_ptr<hid::DeviceChangeSource> makeToolChangeSource();

// The HID devices of this machine through the system's own services. One source file per system
// implements the factory: linux/ (hidapi over hidraw), windows/ (SetupAPI and the HID class
// driver).
#pragma once

#include <memory>

#include "device/hid/HidBackend.h"

namespace hid {

std::unique_ptr<HidBackend> makeSystemHidBackend();

}  // namespace hid

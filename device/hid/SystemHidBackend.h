// The HID devices of this machine through the system's own services. One source file per system
// implements the factory: linux/ (hidapi over hidraw), windows/ (SetupAPI and the HID class
// driver).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "device/hid/HidBackend.h"

namespace hid {

std::unique_ptr<HidBackend> makeSystemHidBackend();

// The instance identities of the HID devices present now: what a program without a window's
// message loop looks at periodically to learn of plugs and unplugs.
std::vector<std::string> listSystemHidInstanceIds();

}  // namespace hid

// Windows speaks UTF-16 (device paths, the system's error texts); the HID layer hands instance
// identities and reasons on as UTF-8. Pure: no operating system, so it is tested on every build.
#pragma once

#include <string>
#include <string_view>

namespace hid {

// A surrogate without its partner becomes U+FFFD, so the result is always well-formed UTF-8.
std::string utf8FromUtf16(std::u16string_view text);

}  // namespace hid

// The Windows HID class driver's interface (hidsdi.h, hidpi.h) as MinGW-w64 ships it. Its hidsdi.h
// declares C functions without an extern "C" block of its own, so C++ would look for mangled
// names that hid.dll does not export.
#pragma once

// clang-format off
#include <windows.h>
extern "C" {
#include <hidsdi.h>
#include <hidpi.h>
}
// clang-format on

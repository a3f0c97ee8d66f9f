// The name a screen reader gives a control, where the control's own text does not say it all
// ("Sinus" is on both generators' panels) or where it has none (a panel, a field's edit inside its
// frame, its up-down control).
//
// The control answers WM_GETOBJECT for its client area with the system's own accessible object
// for it, but for its name: role, state, value, location and children stay the system's. This
// works wherever Microsoft Active Accessibility does; dynamic annotation (IAccPropServices) would
// do the same on Windows, but Wine does not implement it, and the tests run under Wine.
#pragma once

#include <windows.h>

#include <string>

namespace win32 {

// From now on, until the control is destroyed, its accessible name is name.
void SetAccessibleName(HWND control, std::wstring name);

}  // namespace win32

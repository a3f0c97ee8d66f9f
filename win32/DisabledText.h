// The colour of a disabled control's text, where the window draws it itself: Windows' own grey
// for disabled text on its light window background, where it gives 4.7:1. The system draws a
// disabled control's text in its current grey, which on some colour schemes (Wine's among them)
// gives barely 2:1.
#pragma once

#include <windows.h>

namespace win32 {

inline constexpr COLORREF DisabledTextColor = RGB(109, 109, 109);

// From now on the check box or radio button draws itself while disabled: the system's disabled
// box, and its text in DisabledTextColor beside it. Enabled, it is the system's as ever.
void KeepTextReadableWhenDisabled(HWND button);

}  // namespace win32

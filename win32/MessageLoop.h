// The program's message loop: runs until the window is closed, with the dialog keys (Tab,
// arrows among radio buttons) working in the window as in a dialog box.
#pragma once

#include <windows.h>

namespace win32 {

// Returns the exit code that closing the window posted.
int RunMessageLoop(HWND window);

}  // namespace win32

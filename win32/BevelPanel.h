// A plain panel that groups controls, with or without a lowered bevel drawn inside its edge. It
// passes its children's notifications (commands, colour requests) on to its own parent, so the
// window that owns the panels hears them all as if the controls were its own.
#pragma once

#include <windows.h>

namespace win32 {

enum class Bevel { None, Lowered };

// Creates the panel at bounds in parent's client area. Its children's tab stops belong to the
// parent's tab order (WS_EX_CONTROLPARENT).
HWND CreateBevelPanel(HWND parent, const RECT& bounds, Bevel bevel);

}  // namespace win32

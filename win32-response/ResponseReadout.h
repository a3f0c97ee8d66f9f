// The read-out of a measured response under the mouse, in this window's words: the parts
// response-session/ picks (the step nearest the frequency on the logarithmic axis), worded as the
// Qt window's read-out words them, in the window's language and with its decimal sign.
#pragma once

#include <string>
#include <vector>

#include "measure/ResponsePoint.h"
#include "win32-response/WindowTexts.h"

// Empty when nothing was measured or hz is no frequency.
std::wstring responseReadoutAt(const WindowTexts& texts, const std::vector<ResponsePoint>& points,
                               double hz);

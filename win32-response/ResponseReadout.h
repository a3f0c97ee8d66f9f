// The read-out of a measured response under the mouse, in this window's words: the parts
// response-session/ picks (the step nearest the frequency on the logarithmic axis), worded as the
// Qt window's read-out words them. UTF-8.
#pragma once

#include <string>
#include <vector>

#include "measure/ResponsePoint.h"

// Empty when nothing was measured or hz is no frequency.
std::string responseReadoutAt(const std::vector<ResponsePoint>& points, double hz);

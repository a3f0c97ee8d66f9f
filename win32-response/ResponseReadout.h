// The read-out of a measured response under the mouse: the step nearest a frequency (nearest on
// the logarithmic axis, as the eye sees it), with its gain, phase, level and the device's THD,
// in the words the Qt window's read-out uses. UTF-8.
#pragma once

#include <string>
#include <vector>

#include "measure/ResponsePoint.h"

// Empty when nothing was measured or hz is no frequency.
std::string responseReadoutAt(const std::vector<ResponsePoint>& points, double hz);

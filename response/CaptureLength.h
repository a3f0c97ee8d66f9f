// How many frames one capture of a step holds: a whole number of the tone's periods, at least
// MinimumCaptureSeconds long and, when asked, at least minCycles periods (longer captures at low
// frequencies, where a tenth of a second holds only a few).
#pragma once

#include <cstddef>

#include "base/Result.h"
#include "measure/MeasureProblem.h"

base::Result<std::size_t, MeasureProblem> stepCaptureFrames(double synthesizedHz, unsigned rateHz,
                                                            unsigned minCycles);

// How many frames a step captures: a whole number of the tone's periods, so the fit sees the
// signal evenly and a DFT-minded reader finds the bin on the frequency.
#pragma once

#include <cstddef>

#include "base/Result.h"
#include "measure/MeasureProblem.h"

// The least whole number of periods of frequencyHz that covers minimumFrames at rateHz, in frames
// (rounded to the nearest frame). A frequency (or rate) that is not a finite number above 0 has
// no period: NoPeriod; one so low that the frames would not fit a buffer: TooLong.
base::Result<std::size_t, MeasureProblem> wholePeriodFrames(double frequencyHz, double rateHz,
                                                            std::size_t minimumFrames);

// Every step captures at least this long: enough periods at 20 Hz (two) and a 0.1 dB level out
// of a few hundred thousand samples' worth of noise.
inline constexpr double MinimumCaptureSeconds = 0.1;

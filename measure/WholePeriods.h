// How many frames a step captures: a whole number of the tone's periods, so the fit sees the
// signal evenly and a DFT-minded reader finds the bin on the frequency.
#pragma once

#include <cstddef>

// The least whole number of periods of frequencyHz that covers minimumFrames at rateHz, in frames
// (rounded to the nearest frame). frequencyHz is above 0.
std::size_t wholePeriodFrames(double frequencyHz, double rateHz, std::size_t minimumFrames);

// Every step captures at least this long: enough periods at 20 Hz (two) and a 0.1 dB level out
// of a few hundred thousand samples' worth of noise.
inline constexpr double MinimumCaptureSeconds = 0.1;

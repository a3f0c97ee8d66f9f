// The frequency a capture really carries, from how its phase moves: the block is cut into
// segments, each is fitted at the expected frequency against one time origin, and a straight line
// through their phases gives the difference. It checks the whole chain (the tuning word, the DDS
// clock, the sound card's clock) rather than the arithmetic of the fit.
#pragma once

#include <span>

// The measured frequency in Hz. expectedHz is close to the truth (a fraction of one period's
// drift over the block), rateHz the capture's sample rate.
double measuredFrequency(std::span<const float> samples, double expectedHz, double rateHz);

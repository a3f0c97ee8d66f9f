// How much of a block's power lies between two frequencies: its spectrum, zero-padded to a power
// of two, summed over the bins inside the band. The window is the block itself (rectangular), as
// the fits see it: white noise divides over the bins exactly, in proportion to the band's width;
// a tone well inside the band stays inside, one at an edge spills its sidelobes (falling 6 dB an
// octave) across it.
#pragma once

#include <span>

// The mean square of the block's content from lowCyclesPerSample to highCyclesPerSample (both
// over the sample rate, 0 <= low < high <= 0.5); the whole band gives the block's mean square.
double bandPower(std::span<const double> samples, double lowCyclesPerSample,
                 double highCyclesPerSample);

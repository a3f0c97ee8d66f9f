// Several captures of one step made into one figure. The gain is averaged as a complex value,
// not in dB: noise that is uncorrelated with the tone then averages away in amplitude and phase
// alike, where a mean of dB would keep noise's bias upwards and a mean of angles would break
// where the phase wraps. The spread says how far the captures stood apart.
#pragma once

#include <span>

struct GainCapture {
  double gainDb = 0.0;
  double phaseDeg = 0.0;
};

struct AveragedGain {
  double gainDb = 0.0;    // 20 log10 |mean of the complex gains|
  double phaseDeg = 0.0;  // arg of that mean, in (-180, 180]
  // The sample standard deviations of the captures' gains in dB and of their phases about the
  // mean's, in degrees; 0 for a single capture.
  double gainSpreadDb = 0.0;
  double phaseSpreadDeg = 0.0;
};

// captures holds at least one.
AveragedGain averageGain(std::span<const GainCapture> captures);

// The level of the mean amplitude of levels in dB (a tone's peak over several captures).
double meanLevelDb(std::span<const double> levelsDb);

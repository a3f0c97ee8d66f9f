// Captures made to order: a sine of a given level, phase and frequency, a DC offset and white
// noise of a given level below the tone, reproducible from a seed.
#pragma once

#include <cmath>
#include <cstddef>
#include <numbers>
#include <random>
#include <vector>

struct SyntheticTone {
  double dbfs = -6.0;     // the tone's peak against full scale
  double phaseDeg = 0.0;  // at the first sample
  double frequencyHz = 1000.0;
  double offset = 0.0;
  double snrDb = 200.0;  // the tone's RMS over the noise's RMS
};

inline std::vector<float> synthesize(const SyntheticTone& tone, double rateHz, std::size_t frames,
                                     unsigned seed) {
  const double peak = std::pow(10.0, tone.dbfs / 20.0);
  const double noiseRms = peak / std::numbers::sqrt2 * std::pow(10.0, -tone.snrDb / 20.0);
  std::mt19937 random(seed);
  std::normal_distribution<double> noise(0.0, noiseRms);
  std::vector<float> samples(frames);
  const double phase = tone.phaseDeg * std::numbers::pi / 180.0;
  for (std::size_t n = 0; n < frames; ++n) {
    const double t = static_cast<double>(n) / rateHz;
    samples[n] =
        static_cast<float>(peak * std::cos(2.0 * std::numbers::pi * tone.frequencyHz * t + phase) +
                           tone.offset + noise(random));
  }
  return samples;
}

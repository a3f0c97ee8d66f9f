/*
 * Turns each capture's dB and degrees into a phasor, averages the phasors and converts the mean
 * back, then measures the captures' scatter. Levels that carry no phase are averaged as plain
 * amplitudes.
 */
#include "measure/CaptureAverage.h"

#include <cmath>
#include <complex>
#include <numbers>

#include "measure/StepAnalysis.h"

namespace {

double radiansOf(double degrees) {
  return degrees * std::numbers::pi / 180.0;
}

double amplitudeOf(double db) {
  return std::pow(10.0, db / 20.0);
}

// The sample standard deviation of values about their mean, 0 for one value.
template <class Deviation>
double spread(std::span<const GainCapture> captures, Deviation deviation) {
  // The divisor below is size - 1, which is zero for one capture and wraps around for none.
  if (captures.size() < 2) {
    return 0.0;
  }
  double sum = 0.0;
  for (const GainCapture& capture : captures) {
    sum += deviation(capture);
  }
  // Not zero even for phases taken about the averaged phase, since louder captures pull that phase
  // towards their own.
  const double mean = sum / static_cast<double>(captures.size());
  double squares = 0.0;
  for (const GainCapture& capture : captures) {
    const double d = deviation(capture) - mean;
    squares += d * d;
  }
  return std::sqrt(squares / static_cast<double>(captures.size() - 1));
}

}  // namespace

AveragedGain averageGain(std::span<const GainCapture> captures) {
  std::complex<double> sum = 0.0;
  for (const GainCapture& capture : captures) {
    sum += std::polar(amplitudeOf(capture.gainDb), radiansOf(capture.phaseDeg));
  }
  const std::complex<double> mean = sum / static_cast<double>(captures.size());
  AveragedGain averaged;
  averaged.gainDb = dbfsOfPeak(std::abs(mean));
  // Must be set before the phase spread, whose lambda reads it: 179 and -179 degrees at equal gain
  // average to 180, deviate by -1 and 1, and spread by 1.41.
  averaged.phaseDeg = wrapDegrees(std::arg(mean) * 180.0 / std::numbers::pi);
  averaged.gainSpreadDb = spread(captures, [](const GainCapture& c) { return c.gainDb; });
  // About the mean's phase, so captures on either side of +-180 degrees stand close together.
  averaged.phaseSpreadDeg = spread(
      captures, [&](const GainCapture& c) { return wrapDegrees(c.phaseDeg - averaged.phaseDeg); });
  return averaged;
}

// Needs at least one level. 0 and -20 dB are amplitudes 1 and 0.1, mean 0.55, so about -5.2 dB,
// not -10.
double meanLevelDb(std::span<const double> levelsDb) {
  double sum = 0.0;
  for (const double db : levelsDb) {
    sum += amplitudeOf(db);
  }
  return dbfsOfPeak(sum / static_cast<double>(levelsDb.size()));
}

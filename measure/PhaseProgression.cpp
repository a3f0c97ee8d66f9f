#include "measure/PhaseProgression.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "measure/ToneFit.h"

namespace {

// More segments average more noise; each must still hold a period for its fit to see the tone.
constexpr double MaxSegments = 8.0;
constexpr double MinSegments = 2.0;

}  // namespace

double measuredFrequency(std::span<const float> samples, double expectedHz, double rateHz) {
  const double cyclesPerSample = expectedHz / rateHz;
  const double periods = static_cast<double>(samples.size()) * cyclesPerSample;
  const auto segments =
      static_cast<std::size_t>(std::clamp(std::floor(periods), MinSegments, MaxSegments));
  const std::size_t length = samples.size() / segments;
  if (length == 0) {
    return expectedHz;
  }
  std::vector<double> times;
  std::vector<double> phases;
  for (std::size_t k = 0; k < segments; ++k) {
    const std::size_t start = k * length;
    const ToneFit fit =
        fitTone(samples.subspan(start, length), cyclesPerSample, static_cast<double>(start));
    double phase = fit.phaseRad;
    // Unwrap against the previous segment: the drift between two segments is far below half a turn.
    if (!phases.empty()) {
      while (phase - phases.back() > std::numbers::pi) {
        phase -= 2.0 * std::numbers::pi;
      }
      while (phase - phases.back() < -std::numbers::pi) {
        phase += 2.0 * std::numbers::pi;
      }
    }
    times.push_back((static_cast<double>(start) + static_cast<double>(length) / 2.0) / rateHz);
    phases.push_back(phase);
  }
  // Least-squares slope of phase over time, in radians per second.
  double meanT = 0.0;
  double meanP = 0.0;
  for (std::size_t k = 0; k < segments; ++k) {
    meanT += times[k];
    meanP += phases[k];
  }
  meanT /= static_cast<double>(segments);
  meanP /= static_cast<double>(segments);
  double num = 0.0;
  double den = 0.0;
  for (std::size_t k = 0; k < segments; ++k) {
    num += (times[k] - meanT) * (phases[k] - meanP);
    den += (times[k] - meanT) * (times[k] - meanT);
  }
  const double slope = den > 0.0 ? num / den : 0.0;
  return expectedHz + slope / (2.0 * std::numbers::pi);
}

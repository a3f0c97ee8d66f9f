/*
 * Turns phase readings over frequency into delays. unwrappedPhases prepares the continuous phase
 * that phaseSlopeDelayMs needs, while groupDelayMs wraps its own difference and so takes raw
 * phases.
 */
#include "measure/PhaseSlope.h"

#include <algorithm>
#include <cstddef>

#include "measure/StepAnalysis.h"

namespace {

constexpr double DegreesPerTurn = 360.0;
constexpr double MsPerSecond = 1000.0;

}  // namespace

std::vector<double> unwrappedPhases(std::span<const double> wrappedDeg) {
  std::vector<double> unwrapped;
  unwrapped.reserve(wrappedDeg.size());
  for (std::size_t k = 0; k < wrappedDeg.size(); ++k) {
    // 170 followed by -170 differs by -340, which wraps to 20 and gives 190.
    unwrapped.push_back(k == 0 ? wrappedDeg[0]
                               : unwrapped.back() + wrapDegrees(wrappedDeg[k] - wrappedDeg[k - 1]));
  }
  return unwrapped;
}

std::optional<double> groupDelayMs(double hzBefore, double phaseBeforeDeg, double hz,
                                   double phaseDeg) {
  if (!(hz != hzBefore)) {
    return std::nullopt;
  }
  const double turned = wrapDegrees(phaseDeg - phaseBeforeDeg);
  // From 1000 to 1100 Hz, a phase going from -10 to -19 degrees gives 9 / 36000 s, or 0.25 ms.
  return -turned / (DegreesPerTurn * (hz - hzBefore)) * MsPerSecond;
}

std::optional<double> phaseSlopeDelayMs(std::span<const double> hz,
                                        std::span<const double> unwrappedDeg) {
  // Surplus entries in the longer span are ignored.
  const std::size_t n = std::min(hz.size(), unwrappedDeg.size());
  if (n < 2) {
    return std::nullopt;
  }
  double meanF = 0.0;
  double meanP = 0.0;
  for (std::size_t k = 0; k < n; ++k) {
    meanF += hz[k];
    meanP += unwrappedDeg[k];
  }
  meanF /= static_cast<double>(n);
  meanP /= static_cast<double>(n);
  double num = 0.0;
  double den = 0.0;
  for (std::size_t k = 0; k < n; ++k) {
    // Centring on the means keeps a constant phase offset out of the slope.
    num += (hz[k] - meanF) * (unwrappedDeg[k] - meanP);
    den += (hz[k] - meanF) * (hz[k] - meanF);
  }
  // Identical frequencies leave no spread to divide by; NaN also fails this test.
  if (!(den > 0.0)) {
    return std::nullopt;
  }
  return -(num / den) / DegreesPerTurn * MsPerSecond;
}

#include "measure/PhaseSlope.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "measure/StepAnalysis.h"

namespace {

// The phase of a pure delay of tauMs (plus a constant) at hz, wrapped as a step measures it.
double delayPhase(double hz, double tauMs, double constantDeg = 0.0) {
  return wrapDegrees(constantDeg - 360.0 * hz * tauMs / 1000.0);
}

struct DelayCase {
  std::string name;
  std::vector<double> hz;
  double tauMs;
  double constantDeg;
};

const std::vector<DelayCase> DelayCases = {
    // 100 Hz apart: 9 degrees a step for 0.25 ms, winding past +-180 twice over 20 steps.
    {"LinearSteps",
     {100,  200,  300,  400,  500,  600,  700,  800,  900,  1000,
      1100, 1200, 1300, 1400, 1500, 1600, 1700, 1800, 1900, 2000},
     0.25,
     0.0},
    // An inverting path: the constant term takes the half turn, the slope keeps the delay.
    {"InvertedAndDelayed", {1000, 1500, 2250, 3375}, 0.1, 180.0},
    {"Downwards", {5000, 4000, 3000, 2000, 1000}, 0.3, -30.0},
    {"NoDelay", {20, 200, 2000}, 0.0, -12.5},
};

TEST(PhaseSlope, APureDelayComesBackFromTheSlopeAndEachGroupDelay) {
  for (const DelayCase& c : DelayCases) {
    SCOPED_TRACE(c.name);
    std::vector<double> wrapped;
    for (const double hz : c.hz) {
      wrapped.push_back(delayPhase(hz, c.tauMs, c.constantDeg));
    }
    const auto unwrapped = unwrappedPhases(wrapped);
    ASSERT_EQ(unwrapped.size(), c.hz.size());
    for (std::size_t k = 0; k < c.hz.size(); ++k) {
      // Continuous: the exact line through the first step's phase.
      EXPECT_NEAR(unwrapped[k], wrapped[0] - 360.0 * (c.hz[k] - c.hz[0]) * c.tauMs / 1000.0, 1e-9);
      if (k > 0) {
        const auto group = groupDelayMs(c.hz[k - 1], wrapped[k - 1], c.hz[k], wrapped[k]);
        ASSERT_TRUE(group);
        EXPECT_NEAR(*group, c.tauMs, 1e-12);
      }
    }
    const auto delay = phaseSlopeDelayMs(c.hz, unwrapped);
    ASSERT_TRUE(delay);
    EXPECT_NEAR(*delay, c.tauMs, 1e-12);
  }
}

TEST(PhaseSlope, TooFewStepsOrOneFrequencyGiveNoDelay) {
  EXPECT_FALSE(phaseSlopeDelayMs(std::vector<double>{1000}, std::vector<double>{-90}));
  EXPECT_FALSE(phaseSlopeDelayMs(std::vector<double>{1000, 1000}, std::vector<double>{-90, -80}));
  EXPECT_FALSE(groupDelayMs(1000, -90, 1000, -80));
}

// A first-order low-pass at fc: group delay (1 / (2 pi fc)) / (1 + (f / fc)^2). Neighbouring
// steps 10 Hz apart give it at their midpoint within the difference's second-order error.
TEST(PhaseSlope, TheGroupDelayOfALowPassBetweenNeighbours) {
  constexpr double Fc = 1000.0;
  for (const double f : {100.0, 1000.0, 3000.0}) {
    SCOPED_TRACE(f);
    const double a = f - 5.0;
    const double b = f + 5.0;
    const auto group = groupDelayMs(a, -std::atan(a / Fc) * 180 / std::numbers::pi, b,
                                    -std::atan(b / Fc) * 180 / std::numbers::pi);
    ASSERT_TRUE(group);
    const double exact = 1000.0 / (2 * std::numbers::pi * Fc) / (1 + (f / Fc) * (f / Fc));
    EXPECT_NEAR(*group, exact, 1e-4 * exact);
  }
}

}  // namespace

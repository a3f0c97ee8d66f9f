#include "measure/CaptureAverage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace {

struct AverageCase {
  std::string name;
  std::vector<GainCapture> captures;
  AveragedGain expected;
};

const std::vector<AverageCase> AverageCases = {
    {"OneCaptureIsItself", {{-3.0, 45.0}}, {-3.0, 45.0, 0.0, 0.0}},
    {"TheSameTwiceHasNoSpread", {{-20.0, -120.0}, {-20.0, -120.0}}, {-20.0, -120.0, 0.0, 0.0}},
    // A quarter turn apart at the same gain: the complex mean is cos 45 degrees shorter, where a
    // mean of dB would say 0 dB.
    {"ComplexNotDb",
     {{0.0, 0.0}, {0.0, 90.0}},
     {20 * std::log10(std::sqrt(0.5)), 45.0, 0.0, std::sqrt(2.0) * 45.0}},
    // Amplitudes 1 and 0.5 in phase: the mean amplitude 0.75; the spread of 0 and -6.02 dB.
    {"AmplitudesAveraged",
     {{0.0, 10.0}, {20 * std::log10(0.5), 10.0}},
     {20 * std::log10(0.75), 10.0, std::sqrt(2.0) * 10 * std::log10(2.0), 0.0}},
    // Either side of the wrap: their mean lies at 180 degrees, and they stand a degree from it.
    {"AcrossTheWrap",
     {{-6.0, 179.0}, {-6.0, -179.0}},
     {-6.0 + 20 * std::log10(std::cos(std::numbers::pi / 180)), 180.0, 0.0, std::sqrt(2.0)}},
};

TEST(CaptureAverage, GainsAreAveragedAsComplexValues) {
  for (const AverageCase& c : AverageCases) {
    SCOPED_TRACE(c.name);
    const AveragedGain averaged = averageGain(c.captures);
    EXPECT_NEAR(averaged.gainDb, c.expected.gainDb, 1e-9);
    EXPECT_NEAR(averaged.phaseDeg, c.expected.phaseDeg, 1e-9);
    EXPECT_NEAR(averaged.gainSpreadDb, c.expected.gainSpreadDb, 1e-9);
    EXPECT_NEAR(averaged.phaseSpreadDeg, c.expected.phaseSpreadDeg, 1e-9);
  }
}

TEST(CaptureAverage, LevelsAreAveragedAsAmplitudes) {
  EXPECT_NEAR(meanLevelDb(std::vector<double>{-6.0, -6.0, -6.0}), -6.0, 1e-12);
  // Digital silence in one of two captures halves the amplitude.
  EXPECT_NEAR(meanLevelDb(std::vector<double>{0.0, -std::numeric_limits<double>::infinity()}),
              20 * std::log10(0.5), 1e-12);
}

}  // namespace

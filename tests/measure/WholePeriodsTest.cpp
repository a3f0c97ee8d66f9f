/*
 * Checks that wholePeriodFrames returns the length, in frames, of the fewest whole periods that
 * cover a minimum, rounded to the nearest frame, and that it reports a problem for a frequency or
 * rate that gives no usable period.
 */
#include "measure/WholePeriods.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

struct PeriodsCase {
  std::string name;
  double frequencyHz;
  double rateHz;
  std::size_t minimumFrames;
  std::size_t frames;
};

// At 997 Hz, 4800 frames hold 99.7 periods, so 100 are taken: 100 * 48000 / 997 = 4814.4, rounded
// to 4814. At 15 Hz, 1.5 periods become 2, or 6400 frames.
const std::vector<PeriodsCase> PeriodsCases = {
    {"ThousandHertzTakesExactlyTheMinimum", 1000.0, 48000.0, 4800, 4800},
    {"TwentyHertzTakesTwoPeriods", 20.0, 48000.0, 4800, 4800},
    {"FifteenHertzRoundsUpToTwoPeriods", 15.0, 48000.0, 4800, 6400},
    {"BelowOnePeriodTakesOnePeriod", 1.0, 48000.0, 4800, 48000},
    {"AnOddFrequencyRoundsToTheNearestFrame", 997.0, 48000.0, 4800, 4814},
    {"NearNyquist", 23900.0, 48000.0, 4800, 4800},
    {"AFewFramesPerPeriodRoundUp", 7001.0, 48000.0, 4800, 4806},
};

TEST(WholePeriods, CoversTheMinimumWithWholePeriods) {
  for (const auto& c : PeriodsCases) {
    SCOPED_TRACE(c.name);
    const auto counted = wholePeriodFrames(c.frequencyHz, c.rateHz, c.minimumFrames);
    ASSERT_TRUE(counted.ok());
    const std::size_t frames = counted.value();
    EXPECT_EQ(frames, c.frames);
    // Rounding to a frame leaves a small remainder: 4814 frames hold 99.991 periods at 997 Hz,
    // within the allowed 0.0104.
    const double periods = static_cast<double>(frames) * c.frequencyHz / c.rateHz;
    // Within half a frame of a whole number of periods.
    EXPECT_NEAR(periods, std::round(periods), 0.5 * c.frequencyHz / c.rateHz);
  }
}

struct NoPeriodCase {
  std::string name;
  double frequencyHz;
  double rateHz;
  MeasureProblem problem;
};

// What a step below the DDS's resolution synthesizes (0 Hz), and what arithmetic on it gives.
const std::vector<NoPeriodCase> NoPeriodCases = {
    {"ZeroHertz", 0.0, 48000.0, MeasureProblem::NoPeriod},
    {"Negative", -1000.0, 48000.0, MeasureProblem::NoPeriod},
    {"Infinite", std::numeric_limits<double>::infinity(), 48000.0, MeasureProblem::NoPeriod},
    {"NotANumber", std::numeric_limits<double>::quiet_NaN(), 48000.0, MeasureProblem::NoPeriod},
    {"ZeroRate", 1000.0, 0.0, MeasureProblem::NoPeriod},
    {"TheSmallestDouble", std::numeric_limits<double>::denorm_min(), 48000.0,
     MeasureProblem::TooLong},
};

// The smallest double is positive and so does have a period, but 48000 divided by it overflows to
// infinity. That is why its problem is TooLong and not NoPeriod.
TEST(WholePeriods, AFrequencyWithoutAPeriodIsRefused) {
  for (const auto& c : NoPeriodCases) {
    SCOPED_TRACE(c.name);
    const auto counted = wholePeriodFrames(c.frequencyHz, c.rateHz, 4800);
    ASSERT_FALSE(counted.ok());
    EXPECT_EQ(counted.problem(), c.problem);
  }
}

}  // namespace

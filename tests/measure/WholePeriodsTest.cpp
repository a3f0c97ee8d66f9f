/*
 * Checks that wholePeriodFrames turns a minimum capture length into a frame count that covers
 * whole periods of the tone, rounded to the nearest frame.
 */
#include "measure/WholePeriods.h"

#include <gtest/gtest.h>

#include <cmath>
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

// At 15 Hz a period takes 3200 frames, so 4800 hold 1.5 periods and two are taken: 6400. At 997
// Hz, 100 periods take 4814.44 frames, which rounds to 4814.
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
    const std::size_t frames = wholePeriodFrames(c.frequencyHz, c.rateHz, c.minimumFrames);
    EXPECT_EQ(frames, c.frames);
    const double periods = static_cast<double>(frames) * c.frequencyHz / c.rateHz;
    // Within half a frame of a whole number of periods.
    EXPECT_NEAR(periods, std::round(periods), 0.5 * c.frequencyHz / c.rateHz);
  }
}

}  // namespace

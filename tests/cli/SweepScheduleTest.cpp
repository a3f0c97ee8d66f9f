#include "cli/SweepSchedule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "cli/SweepRunner.h"

namespace {

struct ScheduleCase {
  std::string name;
  SweepRange range;
  std::vector<double> frequencies;  // exactly
};

SweepRange linear(double from, double to, std::size_t steps) {
  return SweepRange{from, to, steps, std::nullopt, false};
}
SweepRange stepped(double from, double to, double step) {
  return SweepRange{from, to, std::nullopt, step, false};
}
SweepRange logarithmic(double from, double to, std::size_t steps) {
  return SweepRange{from, to, steps, std::nullopt, true};
}

const std::vector<ScheduleCase> ScheduleCases = {
    {"TenStepsHundredToThousand",
     linear(100, 1000, 10),
     {100, 200, 300, 400, 500, 600, 700, 800, 900, 1000}},
    {"TwoStepsAreTheEnds", linear(440, 880, 2), {440, 880}},
    {"Downwards", linear(1000, 0, 5), {1000, 750, 500, 250, 0}},
    {"SameFrequency", linear(50, 50, 3), {50, 50, 50}},
    {"StepLandsOnTo", stepped(100, 500, 100), {100, 200, 300, 400, 500}},
    {"StepShortOfToEndsAtTo", stepped(100, 450, 100), {100, 200, 300, 400, 450}},
    {"StepDownwards", stepped(1000, 700, 100), {1000, 900, 800, 700}},
    {"StepLargerThanRange", stepped(100, 150, 1000), {100, 150}},
    {"StepOnOneFrequency", stepped(100, 100, 10), {100}},
    {"LogDecades", logarithmic(10, 10000, 4), {10, 100, 1000, 10000}},
    {"LogOctaves", logarithmic(110, 880, 4), {110, 220, 440, 880}},
    {"LogDownwards", logarithmic(1000, 10, 3), {1000, 100, 10}},
};

class ScheduleTable : public ::testing::TestWithParam<ScheduleCase> {};

TEST_P(ScheduleTable, StepValuesAreExactAndTheLastIsTo) {
  const ScheduleCase& c = GetParam();
  const auto result = sweepFrequencies(c.range);
  ASSERT_TRUE(std::holds_alternative<std::vector<double>>(result)) << std::get<std::string>(result);
  const auto& frequencies = std::get<std::vector<double>>(result);
  if (c.range.logarithmic) {
    // pow() is not exact: the ends are, the steps in between within a few ulps.
    ASSERT_EQ(frequencies.size(), c.frequencies.size());
    EXPECT_EQ(frequencies.front(), c.frequencies.front());
    for (std::size_t i = 1; i + 1 < frequencies.size(); ++i) {
      EXPECT_NEAR(frequencies[i], c.frequencies[i], c.frequencies[i] * 1e-14) << i;
    }
  } else {
    EXPECT_EQ(frequencies, c.frequencies);
  }
  EXPECT_EQ(frequencies.back(), c.range.toHz);
}

INSTANTIATE_TEST_SUITE_P(SweepSchedule, ScheduleTable, ::testing::ValuesIn(ScheduleCases),
                         [](const auto& info) { return info.param.name; });

TEST(SweepSchedule, TheLastOfManyStepsIsExactlyToWhereArithmeticWouldMissIt) {
  // Tenths are not exact in binary: whatever the rounding of the steps before it, the last step
  // is --to itself.
  const auto result = sweepFrequencies(linear(0.1, 0.7, 100));
  const auto& frequencies = std::get<std::vector<double>>(result);
  ASSERT_EQ(frequencies.size(), 100u);
  EXPECT_EQ(frequencies.back(), 0.7);
  for (std::size_t i = 1; i < frequencies.size(); ++i) {
    EXPECT_GT(frequencies[i], frequencies[i - 1]) << i;
  }
}

// A clock that never waits: it jumps to each deadline and notes it, and can stop the sweep.
class FakeClock final : public SweepClock {
 public:
  Clock::time_point now() override { return now_; }
  bool sleepUntil(Clock::time_point deadline) override {
    deadlines.push_back(deadline - start);
    if (stopAfter && deadlines.size() > *stopAfter) {
      return false;
    }
    // A late wake-up: the next deadline must not move because of it.
    now_ = deadline + lateness;
    return true;
  }
  const Clock::time_point start = Clock::time_point(std::chrono::seconds(1000));
  std::vector<std::chrono::nanoseconds> deadlines;
  std::chrono::nanoseconds lateness{0};
  std::optional<std::size_t> stopAfter;

 private:
  Clock::time_point now_ = start;
};

TEST(SweepRunner, StepsGoAtAbsoluteDeadlinesAndRepeat) {
  FakeClock clock;
  clock.lateness = std::chrono::microseconds(700);  // every wake-up late
  std::vector<double> sent;
  std::vector<SweepStep> steps;
  const auto outcome = runSweep(
      {100, 200, 300}, 2, std::chrono::milliseconds(10), clock,
      [&](double hz) {
        sent.push_back(hz);
        return true;
      },
      [&](const SweepStep& step) { steps.push_back(step); });
  EXPECT_EQ(outcome.end, SweepEnd::Completed);
  EXPECT_EQ(outcome.stepsSent, 6u);
  EXPECT_EQ(sent, (std::vector<double>{100, 200, 300, 100, 200, 300}));
  // Five waits between steps and the last step's own dwell; none drifts by the lateness.
  std::vector<std::chrono::nanoseconds> expected;
  for (int k = 1; k <= 6; ++k) {
    expected.push_back(std::chrono::milliseconds(10 * k));
  }
  EXPECT_EQ(clock.deadlines, expected);
  ASSERT_EQ(steps.size(), 6u);
  for (std::size_t k = 0; k < steps.size(); ++k) {
    EXPECT_EQ(steps[k].index, k);
    EXPECT_EQ(steps[k].count, 6u);
    EXPECT_EQ(steps[k].scheduled, std::chrono::milliseconds(10 * k));
    EXPECT_EQ(steps[k].actual - steps[k].scheduled,
              k == 0 ? std::chrono::nanoseconds(0) : std::chrono::nanoseconds(700'000));
  }
}

TEST(SweepRunner, AStopEndsTheSweepBeforeTheNextWrite) {
  FakeClock clock;
  clock.stopAfter = 2;
  std::size_t writes = 0;
  const auto outcome = runSweep(
      {1, 2, 3, 4, 5}, 1, std::chrono::milliseconds(1), clock,
      [&](double) {
        ++writes;
        return true;
      },
      nullptr);
  EXPECT_EQ(outcome.end, SweepEnd::Stopped);
  EXPECT_EQ(outcome.stepsSent, 3u);
  EXPECT_EQ(writes, 3u);
}

TEST(SweepRunner, AFailedWriteEndsTheSweep) {
  FakeClock clock;
  std::size_t writes = 0;
  const auto outcome = runSweep(
      {1, 2, 3}, 1, std::chrono::milliseconds(1), clock, [&](double) { return ++writes < 2; },
      nullptr);
  EXPECT_EQ(outcome.end, SweepEnd::WriteFailed);
  EXPECT_EQ(outcome.stepsSent, 1u);
}

}  // namespace

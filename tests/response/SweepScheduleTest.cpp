#include "response/SweepSchedule.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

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
  ASSERT_TRUE(result.ok()) << result.problem().message;
  const auto& frequencies = result.value();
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
  const auto& frequencies = result.value();
  ASSERT_EQ(frequencies.size(), 100u);
  EXPECT_EQ(frequencies.back(), 0.7);
  for (std::size_t i = 1; i < frequencies.size(); ++i) {
    EXPECT_GT(frequencies[i], frequencies[i - 1]) << i;
  }
}

}  // namespace

// Each step is due when the dwells before it have passed, over every pass of a repeated list; one
// dwell is index * dwell. A wrong pass length or an off-by-one in the steps before shows as a
// deadline a dwell away.
TEST(SweepSchedule, EachStepIsDueOnceTheDwellsBeforeItHavePassed) {
  using std::chrono::milliseconds;
  const auto start = std::chrono::steady_clock::time_point{} + std::chrono::seconds(7);
  const std::vector<std::chrono::nanoseconds> dwells{milliseconds(10), milliseconds(30),
                                                     milliseconds(5)};
  struct Case {
    std::size_t index;
    milliseconds due;
  };
  const Case cases[] = {{0, milliseconds(0)},  {1, milliseconds(10)}, {2, milliseconds(40)},
                        {3, milliseconds(45)}, {4, milliseconds(55)}, {8, milliseconds(130)}};
  for (const Case& c : cases) {
    EXPECT_EQ(stepDeadline(start, dwells, c.index) - start, c.due) << "step " << c.index;
  }
  const std::vector<std::chrono::nanoseconds> one{milliseconds(25)};
  for (std::size_t index : {0u, 1u, 4u, 1000u}) {
    EXPECT_EQ(stepDeadline(start, one, index), stepDeadline(start, milliseconds(25), index));
    EXPECT_EQ(stepDeadline(start, one, index) - start, milliseconds(25) * index);
  }
}

#include "plot/PlotParts.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct TickedCase {
  double low;
  double high;
  double minimumSpan;
  double ticks;
  plotparts::TickedRange expected;
};

// A window's gain axis once read -6.0, -3.8, -1.5, 0.8, 3.0: ranges cut into equal parts. The
// ends here are whole ticks a quarter of a tick clear of the values.
TEST(TickedRange, EndsOnWholeTicksOfOneTwoOrFive) {
  const TickedCase cases[] = {
      {0.0, 0.0, 6.0, 6.0, {-4.0, 4.0, 1.0}},     // flat: 6 dB about 0
      {-0.2, 0.1, 6.0, 6.0, {-4.0, 4.0, 1.0}},    // nearly flat, off centre
      {-26.0, 0.0, 6.0, 6.0, {-30.0, 5.0, 5.0}},  // a low-pass's two decades
      {-3.0, 9.0, 6.0, 6.0, {-4.0, 10.0, 2.0}},   // a gain of 9 dB
      {-80.0, -30.0, 6.0, 6.0, {-90.0, -20.0, 10.0}},
      {0.01, 0.04, 0.05, 4.0, {-0.02, 0.06, 0.02}},  // fractions of a dB
  };
  for (const TickedCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.low << " .. " << c.high);
    const plotparts::TickedRange range =
        plotparts::tickedRange(c.low, c.high, c.minimumSpan, c.ticks);
    EXPECT_NEAR(range.step, c.expected.step, 1e-12);
    EXPECT_NEAR(range.low, c.expected.low, 1e-9);
    EXPECT_NEAR(range.high, c.expected.high, 1e-9);
    EXPECT_LE(range.low + range.step / 4 - 1e-9, c.low);
    EXPECT_GE(range.high - range.step / 4 + 1e-9, c.high);
  }
}

TEST(TickedRange, LabelsHaveTheDecimalsTheirStepNeeds) {
  const std::pair<double, int> cases[] = {
      {10.0, 0}, {5.0, 0}, {1.0, 0}, {0.5, 1}, {0.2, 1}, {0.1, 1}, {0.05, 2}, {0.01, 2},
  };
  for (const auto& [step, decimals] : cases) {
    EXPECT_EQ(plotparts::stepDecimals(step), decimals) << step;
  }
}

}  // namespace

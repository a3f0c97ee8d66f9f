// The sweep's steps at their deadlines, over a clock that never waits.
#include "cli/SweepRunner.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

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

/*
 * Feeds PhaseTrack the steps of a pure delay, whose phase falls in proportion to frequency, so
 * both the group delay and the delay fitted over the course must come back as that delay. Steps go
 * in one at a time and in order, and follow fills in the point it is given. A step without a phase
 * breaks the course, and what follows is counted from there.
 */
#include "response/PhaseTrack.h"

#include <gtest/gtest.h>

#include <vector>

#include "measure/StepAnalysis.h"

namespace {

constexpr double TauMs = 0.25;

// A step of a path that delays by TauMs, its phase wrapped as measured.
ResponsePoint delayed(std::size_t step, double hz) {
  ResponsePoint point;
  point.step = step;
  point.frequencyHz = hz;
  point.gainDb = 0.0;
  point.phaseDeg = wrapDegrees(-360.0 * hz * TauMs / 1000.0);
  return point;
}

TEST(PhaseTrack, FollowsTheGroupDelayAndTheDelayOfTheWholeCourse) {
  for (const bool unwrap : {false, true}) {
    SCOPED_TRACE(unwrap);
    PhaseTrack track(unwrap);
    EXPECT_FALSE(track.delayMs());
    for (std::size_t k = 1; k <= 12; ++k) {
      ResponsePoint point = delayed(k, 250.0 * k);  // 22.5 degrees a step: past -180 twice
      const double wrapped = *point.phaseDeg;
      track.follow(point);
      // A group delay needs a step before it: 22.5 degrees over 250 Hz is 22.5 / (360 * 250) s, or
      // 0.25 ms.
      if (k == 1) {
        EXPECT_FALSE(point.groupDelayMs);
      } else {
        ASSERT_TRUE(point.groupDelayMs);
        EXPECT_NEAR(*point.groupDelayMs, TauMs, 1e-12);
      }
      // At step 9 the phase reads 157.5 degrees as measured and -202.5 unwrapped.
      EXPECT_NEAR(*point.phaseDeg, unwrap ? -22.5 * k : wrapped, 1e-9);
    }
    ASSERT_TRUE(track.delayMs());
    EXPECT_NEAR(*track.delayMs(), TauMs, 1e-12);
    EXPECT_EQ(track.fitted(), 12u);
  }
}

TEST(PhaseTrack, AStepWithoutPhaseStartsTheCourseAfresh) {
  PhaseTrack track(true);
  ResponsePoint first = delayed(1, 1000.0);
  ResponsePoint second = delayed(2, 2000.0);
  track.follow(first);
  track.follow(second);
  ResponsePoint silent;
  silent.step = 3;
  silent.frequencyHz = 3000.0;
  track.follow(silent);
  EXPECT_FALSE(silent.groupDelayMs);
  EXPECT_FALSE(silent.phaseDeg);
  EXPECT_FALSE(track.delayMs());
  ResponsePoint fourth = delayed(4, 4000.0);
  track.follow(fourth);
  // Measured afresh: no group delay across the gap, and the phase as measured.
  EXPECT_FALSE(fourth.groupDelayMs);
  EXPECT_NEAR(*fourth.phaseDeg, wrapDegrees(-360.0 * 4000.0 * TauMs / 1000.0), 1e-9);
  // Only the step after the gap counts; the two before it are forgotten.
  EXPECT_EQ(track.fitted(), 1u);
}

}  // namespace

/*
 * Checks how a list of measured steps and a frequency become the figures of a read-out. Hand-made
 * points go straight into readoutPartsAt, with no session or window, so the tests cover the choice
 * of step and what becomes of a figure the step lacks. Distortion and impedance are then set on a
 * point to see which of their states comes out.
 */
#include "response-session/ResponseReadout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// The reference level is derived as level minus gain, so that reference, level and gain agree:
// -9.0103 dBFS with a gain of -3.0103 dB gives a reference of -6 dBFS.
ResponsePoint measured(std::size_t step, double hz, double gain, double phase, double level) {
  return ResponsePoint{step, hz, level - gain, level, gain, phase, hz};
}

// Step n stands at index n - 1; the checks below look up the expected point that way.
const std::vector<ResponsePoint> ThreeDecades = {
    measured(1, 100.0, -0.043, -5.71, -6.04),
    measured(2, 1000.0, -3.0103, -45.0, -9.0103),
    measured(3, 10000.0, -20.043, -84.29, -26.04),
};

TEST(ReadoutParts, PicksTheNearestStepOnTheLogarithmicAxis) {
  struct Case {
    const char* name;
    double hz;
    std::size_t step;  // 0: none
  };
  // The middle of two steps is the root of their product, about 3162 Hz between 1 kHz and 10 kHz.
  // So 3300 Hz goes to step 3 (a ratio of 3.03 against 3.3) and 3100 Hz stays with step 2 (3.1
  // against 3.23).
  const Case cases[] = {
      {"below the first step", 20.0, 1},
      // Nearer 10 kHz than 1 kHz by ratio, nearer 1 kHz by difference.
      {"between two decades", 3300.0, 3},
      {"just below the geometric middle", 3100.0, 2},
      {"just below the middle one", 900.0, 2},
      {"beyond the last", 1e6, 3},
      {"no frequency", 0.0, 0},
      {"below zero", -1000.0, 0},
      {"not a number", std::nan(""), 0},
      {"infinite", std::numeric_limits<double>::infinity(), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto parts = readoutPartsAt(ThreeDecades, c.hz);
    // Leaves the test if a point comes back where none is expected, so step - 1 below cannot wrap
    // round from 0.
    ASSERT_EQ(parts.has_value(), c.step != 0);
    if (parts) {
      EXPECT_EQ(parts->step, c.step);
      EXPECT_EQ(parts->frequencyHz, ThreeDecades[c.step - 1].frequencyHz);
      EXPECT_EQ(parts->gainDb, ThreeDecades[c.step - 1].gainDb);
      EXPECT_EQ(parts->phaseDeg, ThreeDecades[c.step - 1].phaseDeg);
      EXPECT_EQ(parts->levelDbfs, ThreeDecades[c.step - 1].dutDbfs);
      EXPECT_EQ(parts->thd, ReadoutParts::Thd::Unmeasured);
    }
  }
  EXPECT_FALSE(readoutPartsAt({}, 1000.0).has_value());
}

TEST(ReadoutParts, LeavesOutWhatTheStepHasNot) {
  const ResponsePoint levelOnly{1, 100.0, std::nullopt, -20.0, std::nullopt, std::nullopt, 100.0};
  const auto level = readoutPartsAt({levelOnly}, 100.0);
  ASSERT_TRUE(level);
  EXPECT_FALSE(level->gainDb);
  EXPECT_FALSE(level->phaseDeg);
  EXPECT_EQ(level->levelDbfs, -20.0);
  // A silent input has a level of minus infinity, which is a value but no figure to show: the
  // read-out leaves it empty.
  const ResponsePoint silent{2,
                             200.0,
                             -6.0,
                             -std::numeric_limits<double>::infinity(),
                             std::nullopt,
                             std::nullopt,
                             std::nullopt};
  const auto silence = readoutPartsAt({silent}, 200.0);
  ASSERT_TRUE(silence);
  EXPECT_FALSE(silence->levelDbfs);
}

TEST(ReadoutParts, GivesTheDevicesThdAndHowManyHarmonicsCount) {
  ResponsePoint point = measured(4, 2000.0, -6.0, -60.0, -12.0);
  Distortion distortion;
  distortion.device.harmonics.resize(8);
  distortion.device.counted = 2;
  distortion.device.thdPercent = 1.23456;
  point.distortion = distortion;
  auto parts = readoutPartsAt({point}, 2000.0);
  ASSERT_TRUE(parts);
  EXPECT_EQ(parts->thd, ReadoutParts::Thd::Measured);
  EXPECT_EQ(parts->thdPercent, 1.23456);
  EXPECT_EQ(parts->counted, 2u);
  EXPECT_EQ(parts->harmonics, 8u);

  // Harmonics are there but none counts, so there is no percentage: a state of its own, apart from
  // not measured. The braces copy the point anew at each call, which is how the change reaches the
  // read-out.
  point.distortion->device.thdPercent.reset();
  point.distortion->device.counted = 0;
  parts = readoutPartsAt({point}, 2000.0);
  ASSERT_TRUE(parts);
  EXPECT_EQ(parts->thd, ReadoutParts::Thd::NoneAboveNoise);

  // Measured, but with no harmonic in the band: nothing to say.
  point.distortion->device.harmonics.clear();
  parts = readoutPartsAt({point}, 2000.0);
  ASSERT_TRUE(parts);
  EXPECT_EQ(parts->thd, ReadoutParts::Thd::Unmeasured);
}

TEST(ReadoutParts, GivesTheImpedanceOrItsVerdict) {
  struct Case {
    const char* name;
    std::optional<Impedance> impedance;
    ReadoutParts::Impedance kind;
    double ohms;
    double degrees;
  };
  // An open or a short has a verdict but no figures, and its ohms and degrees then read 0, as they
  // do without a measurement; the kind tells these apart.
  const Case cases[] = {
      {"no series resistor", std::nullopt, ReadoutParts::Impedance::Unmeasured, 0.0, 0.0},
      {"measured", Impedance{ImpedanceVerdict::Measured, 7.9, -12.5},
       ReadoutParts::Impedance::Measured, 7.9, -12.5},
      {"open", Impedance{ImpedanceVerdict::Open, std::nullopt, std::nullopt},
       ReadoutParts::Impedance::Open, 0.0, 0.0},
      {"short", Impedance{ImpedanceVerdict::Short, std::nullopt, std::nullopt},
       ReadoutParts::Impedance::Short, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResponsePoint point = measured(2, 1000.0, -3.0, -45.0, -9.0);
    point.impedance = c.impedance;
    const auto parts = readoutPartsAt({point}, 1000.0);
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->impedance, c.kind);
    EXPECT_EQ(parts->ohms, c.ohms);
    EXPECT_EQ(parts->impedanceDeg, c.degrees);
  }
}

}  // namespace

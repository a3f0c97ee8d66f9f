/*
 * Builds a small saved response in memory, turns it into a calibration with calibrationFrom, and
 * checks that calibration from three sides. Lookups between the saved steps must land on the
 * interpolated gain and phase, and applying it to a step must take the chain's share out. Files
 * that cannot serve are refused with an exact message, and so are runs whose rate, channel count,
 * reference input or frequencies differ from the saved ones. Except for the file without a
 * reference, the cases start from the same three-step chain.
 */
#include "response/Calibration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// The reference stays at -6 dBFS and the device's level is derived from the gain, so the levels
// and the gain of a point agree: a gain of -1 dB gives -7 dBFS.
ResponsePoint stepAt(std::size_t step, double hz, double gainDb, double phaseDeg) {
  ResponsePoint point;
  point.step = step;
  point.frequencyHz = hz;
  point.referenceDbfs = -6.0;
  point.dutDbfs = -6.0 + gainDb;
  point.gainDb = gainDb;
  point.phaseDeg = phaseDeg;
  return point;
}

// A chain whose gain falls 1 dB and whose phase turns 10 degrees a decade above 100 Hz, wrapped
// as measured: 100 Hz to 10 kHz, the last step going past -180 degrees.
ResponseFile savedChain() {
  ResponseFile file;
  // The channel count has to be there: a file without it is refused by calibrationFrom.
  file.channels = 2;
  // The true course is -170, -180, -190 degrees. The last two are stored a whole turn higher, as
  // 180 and 170, which leaves the unwrapping something to do.
  file.points = {stepAt(1, 100, 0.0, -170.0), stepAt(2, 1000, -1.0, 180.0),
                 stepAt(3, 10000, -2.0, 170.0)};
  file.steps = 3;
  return file;
}

TEST(Calibration, IsInterpolatedInLogFrequencyWithItsPhaseUnwrapped) {
  const auto calibration = calibrationFrom(savedChain());
  ASSERT_TRUE(calibration) << calibration.problem().message;
  // From -170 to 180 is a jump of 350 degrees, so a turn comes off and -180 remains. The next
  // step, 170, becomes -190 in the same way.
  EXPECT_EQ(calibration->phaseDeg, (std::vector<double>{-170.0, -180.0, -190.0}));
  struct Case {
    double hz;
    double gainDb;
    double phaseDeg;
  };
  // The points between the steps tell a logarithmic axis from a linear one. 10^3.25 Hz lies a
  // quarter of the way from 1 to 10 kHz in decades, so the gain is -1 - 0.25 = -1.25 dB and the
  // phase -180 - 2.5 = -182.5 degrees.
  for (const Case& c :
       {Case{100, 0.0, -170.0}, Case{std::sqrt(10.0) * 100, -0.5, -175.0}, Case{1000, -1.0, -180.0},
        Case{std::pow(10.0, 3.25), -1.25, -182.5}, Case{10000, -2.0, -190.0}}) {
    SCOPED_TRACE(c.hz);
    const CalibrationValue value = calibrationAt(*calibration, c.hz);
    EXPECT_NEAR(value.gainDb, c.gainDb, 1e-12);
    ASSERT_TRUE(value.phaseDeg);
    EXPECT_NEAR(*value.phaseDeg, c.phaseDeg, 1e-9);
  }
  // Taken out of a step: a device flat at -6 dB with no phase of its own comes out as that.
  ResponsePoint measured = stepAt(1, std::pow(10.0, 3.25), -7.25, wrapDegrees(-182.5 + 30.0));
  applyCalibration(*calibration, measured);
  EXPECT_NEAR(*measured.gainDb, -6.0, 1e-9);
  EXPECT_NEAR(*measured.phaseDeg, 30.0, 1e-9);
}

// With no reference input the file holds only the device's level, so the calibration carries
// levels and no phase. A run's level minus the chain's level then gives the gain.
TEST(Calibration, WithoutAReferenceTheChainsLevelTurnsLevelsIntoGains) {
  ResponseFile file;
  file.channels = 2;
  file.reference = ReferenceInput::None;
  ResponsePoint high{1, 2000, std::nullopt, -8.0, std::nullopt, std::nullopt, 2000.0};
  ResponsePoint low{2, 200, std::nullopt, -7.0, std::nullopt, std::nullopt, 200.0};
  file.points = {high, low};  // a sweep downwards
  const auto calibration = calibrationFrom(file);
  ASSERT_TRUE(calibration) << calibration.problem().message;
  // The frequencies come out ascending whatever way the sweep ran.
  EXPECT_EQ(calibration->hz, (std::vector<double>{200, 2000}));
  EXPECT_TRUE(calibration->phaseDeg.empty());
  ResponsePoint measured{
      1, 200 * std::sqrt(10.0), std::nullopt, -27.5, std::nullopt, std::nullopt, 632.0};
  applyCalibration(*calibration, measured);
  ASSERT_TRUE(measured.gainDb);
  // Halfway in decades between -7 dBFS at 200 Hz and -8 dBFS at 2000 Hz the chain's level is -7.5
  // dBFS, and -27.5 + 7.5 = -20 dB.
  EXPECT_NEAR(*measured.gainDb, -20.0, 1e-9);
  EXPECT_FALSE(measured.phaseDeg);
}

struct RefusedFile {
  std::string name;
  ResponseFile file;
  std::string message;
};

// Each file is the good chain with a single property broken, so the message expected can come from
// that property alone.
TEST(Calibration, AFileThatCannotCalibrateIsRefusedWithWhy) {
  ResponseFile frd = savedChain();
  frd.kind = ResponseFileKind::Frd;
  ResponseFile noChannels = savedChain();
  noChannels.channels.reset();
  ResponseFile oneStep = savedChain();
  oneStep.points.resize(1);
  ResponseFile silentStep = savedChain();
  // Index 1 is step 2, at 1000 Hz. Only its gain goes; the phase left behind does not save the
  // step.
  silentStep.points[1].gainDb.reset();
  for (const RefusedFile& c : std::vector<RefusedFile>{
           {"Frd", frd, "a calibration is a CSV written by --calibrate (or --csv), not an .frd"},
           {"NoChannelCount", noChannels,
            "its comment lines give no channel count (\"channels:\")"},
           {"OneStep", oneStep, "a calibration needs at least 2 steps"},
           {"AStepWithoutGain", silentStep, "step 2 at 1000.000 Hz has no gain and phase"},
       }) {
    SCOPED_TRACE(c.name);
    const auto calibration = calibrationFrom(c.file);
    ASSERT_FALSE(calibration);
    EXPECT_EQ(calibration.problem().message, c.message);
  }
}

struct FitCase {
  std::string name;
  unsigned rateHz;
  unsigned channels;
  ReferenceInput reference;
  std::vector<double> frequencies;
  std::string message;  // empty: it fits
};

// savedChain sets neither a rate nor a reference input, so the 48000 Hz and left in these messages
// are what a ResponseFile brings along by itself. A change of those defaults would show here.
TEST(Calibration, FitsOnlyARunOfItsRateChannelsReferenceAndRange) {
  const auto calibration = calibrationFrom(savedChain());
  ASSERT_TRUE(calibration);
  for (const FitCase& c : std::vector<FitCase>{
           {"TheSameRange", 48000, 2, ReferenceInput::Left, {100, 1000, 10000}, ""},
           {"WithinRoundingOfItsEdges",
            48000,
            2,
            ReferenceInput::Left,
            {100 * (1 - 1e-12), 10000},
            ""},
           {"AnotherRate",
            96000,
            2,
            ReferenceInput::Left,
            {1000},
            "it was measured at 48000 Hz, and this run captures at 96000 Hz: a card's response "
            "differs from rate to rate"},
           {"AnotherChannelCount",
            48000,
            4,
            ReferenceInput::Left,
            {1000},
            "it was measured with 2 channels, and this run captures 4"},
           {"AnotherReference",
            48000,
            2,
            ReferenceInput::Right,
            {1000},
            "it was measured with --reference left, and this run has --reference right"},
           {"BelowItsRange",
            48000,
            2,
            ReferenceInput::Left,
            {99, 1000},
            "it covers 100.000 Hz to 10000.000 Hz, not a step at 99.000 Hz"},
           {"AboveItsRange",
            48000,
            2,
            ReferenceInput::Left,
            {1000, 10001},
            "it covers 100.000 Hz to 10000.000 Hz, not a step at 10001.000 Hz"},
       }) {
    SCOPED_TRACE(c.name);
    // The edges have a little slack: 100 Hz less one part in 10^12 still fits, while 99 Hz does
    // not.
    const auto fits =
        checkCalibration(*calibration, c.rateHz, c.channels, c.reference, c.frequencies);
    EXPECT_EQ(fits.ok(), c.message.empty());
    if (!fits) {
      EXPECT_EQ(fits.problem().message, c.message);
    }
  }
}

}  // namespace

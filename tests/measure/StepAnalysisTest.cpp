/*
 * Checks analyseStep, which compares a reference input with a device's input at one frequency and
 * returns a verdict, levels, gain, phase and measured frequency. The tests synthesize both inputs
 * from known tones, so the expected figures follow from the tones' own parameters. Separate tables
 * cover accuracy, clock drift, references that are missing or unsteady, and clipped inputs. The
 * optional figures are tied to the verdict: the tests expect gain and phase to be absent when the
 * reference cannot be used, and also when no reference is selected.
 */
#include "measure/StepAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "measure/WholePeriods.h"
#include "tests/measure/SyntheticCapture.h"

namespace {

constexpr double Rate = 48000.0;

// The expected gain is the device's level less the reference's, and the expected phase likewise.
// For -9 dBFS at -15 degrees against -6 dBFS at 30 degrees, that is -3 dB and -45 degrees.
struct AccuracyCase {
  std::string name;
  SyntheticTone reference;
  SyntheticTone dut;
  double expectedHz;  // what the generator is told it synthesizes; the tones may differ slightly
  double levelToleranceDb;
  double phaseToleranceDeg;
};

// The default ratio of 200 dB puts the noise ten orders of magnitude below the tone, under the
// rounding of a float, so such a tone is in effect noiseless.
SyntheticTone tone(double dbfs, double phaseDeg, double hz, double offset = 0.0,
                   double snrDb = 200.0) {
  return SyntheticTone{dbfs, phaseDeg, hz, offset, snrDb};
}

// Each case's gain and phase follow from its two tones; the tolerances are what a user may rely
// on at that signal-to-noise ratio.
const std::vector<AccuracyCase> AccuracyCases = {
    {"UnityAtOneKilohertz", tone(-6, 0, 1000), tone(-6, 0, 1000), 1000, 0.001, 0.01},
    {"MinusThreeDbAndMinusFortyFiveDegrees", tone(-6, 30, 1000), tone(-9, -15, 1000), 1000, 0.001,
     0.01},
    {"GainAboveUnity", tone(-20, 0, 440), tone(-8, 90, 440), 440, 0.001, 0.01},
    {"PhaseNearPlus180", tone(-6, 0, 1000), tone(-6, 179.9, 1000), 1000, 0.001, 0.01},
    {"PhaseNearMinus180", tone(-6, 0, 1000), tone(-6, -179.9, 1000), 1000, 0.001, 0.01},
    {"PhaseWrapsAcrossTheBranchCut", tone(-6, 170, 1000), tone(-6, -170, 1000), 1000, 0.001, 0.01},
    {"TwentyHertzTwoPeriods", tone(-6, 10, 20), tone(-12, 60, 20), 20, 0.001, 0.01},
    {"NearDcFiveHertz", tone(-6, 10, 5), tone(-12, 60, 5), 5, 0.001, 0.01},
    {"TwentyKilohertz", tone(-6, 0, 20000), tone(-26, -120, 20000), 20000, 0.001, 0.01},
    {"NearNyquist", tone(-6, 20, 23800), tone(-10, -100, 23800), 23800, 0.001, 0.01},
    {"SynthesizedNotTyped", tone(-6, 0, 999.961), tone(-6, -45, 999.961), 999.961, 0.001, 0.01},
    {"DcOffsetOnBothInputs", tone(-12, 0, 1000, 0.2), tone(-18, 45, 1000, -0.3), 1000, 0.001, 0.01},
    {"DcOffsetAtTwentyHertz", tone(-12, 0, 20, 0.2), tone(-18, 45, 20, -0.3), 20, 0.001, 0.01},
    {"SixtyDbSnrAtOneKilohertz", tone(-6, 0, 1000, 0, 60), tone(-6, -90, 1000, 0, 60), 1000, 0.05,
     0.5},
    {"SixtyDbSnrAtTwentyHertz", tone(-6, 0, 20, 0, 60), tone(-6, -90, 20, 0, 60), 20, 0.05, 0.5},
    {"SixtyDbSnrNearNyquist", tone(-6, 0, 23000, 0, 60), tone(-6, 90, 23000, 0, 60), 23000, 0.05,
     0.5},
    {"SixtyDbSnrWithOffset", tone(-6, 0, 3000, 0.1, 60), tone(-20, 30, 3000, -0.1, 60), 3000, 0.05,
     0.5},
    {"FortyDbSnr", tone(-6, 0, 1000, 0, 40), tone(-6, 45, 1000, 0, 40), 1000, 0.5, 5.0},
    {"LowLevelReference", tone(-60, 0, 1000, 0, 60), tone(-40, 0, 1000, 0, 60), 1000, 0.05, 0.5},
};

TEST(StepAnalysis, GainPhaseAndLevelsWithinTheirTolerance) {
  // Each case runs with the reference on either input. Gain and phase must keep their sign, since
  // the arguments and the ReferenceInput value change together.
  for (const auto& referenceOnLeft : {true, false}) {
    for (std::size_t i = 0; i < AccuracyCases.size(); ++i) {
      const auto& c = AccuracyCases[i];
      SCOPED_TRACE(c.name + (referenceOnLeft ? ", reference left" : ", reference right"));
      // The length follows from expectedHz, the frequency analyseStep is also given, and not from
      // the tones' own frequencies.
      const std::size_t frames =
          wholePeriodFrames(c.expectedHz, Rate,
                            static_cast<std::size_t>(MinimumCaptureSeconds * Rate))
              .value();
      // Seeds 2i + 1 and 2i + 2 differ within a case and between cases: 1 and 2, then 3 and 4.
      // Shared noise would be correlated on the two inputs and could flatter the gain and phase.
      const auto ref = synthesize(c.reference, Rate, frames, 2 * static_cast<unsigned>(i) + 1);
      const auto dut = synthesize(c.dut, Rate, frames, 2 * static_cast<unsigned>(i) + 2);
      const StepAnalysis step =
          referenceOnLeft ? analyseStep(ref, dut, ReferenceInput::Left, c.expectedHz, Rate)
                          : analyseStep(dut, ref, ReferenceInput::Right, c.expectedHz, Rate);
      ASSERT_EQ(step.verdict, StepVerdict::Measured);
      // These four are optional and are dereferenced below, so the test must stop here if one is
      // absent. dutDbfs is a plain number.
      ASSERT_TRUE(step.referenceDbfs && step.gainDb && step.phaseDeg && step.measuredHz);
      EXPECT_NEAR(*step.referenceDbfs, c.reference.dbfs, c.levelToleranceDb);
      EXPECT_NEAR(step.dutDbfs, c.dut.dbfs, c.levelToleranceDb);
      EXPECT_NEAR(*step.gainDb, c.dut.dbfs - c.reference.dbfs, c.levelToleranceDb);
      // The difference is wrapped again because the tones' phases may differ by more than half a
      // turn. From 170 to -170 degrees the raw difference is -340 while the step reports 20; 20 +
      // 340 = 360 wraps to 0.
      const double phaseError =
          wrapDegrees(*step.phaseDeg - (c.dut.phaseDeg - c.reference.phaseDeg));
      EXPECT_NEAR(phaseError, 0.0, c.phaseToleranceDeg);
      EXPECT_GT(*step.phaseDeg, -180.0);
      EXPECT_LE(*step.phaseDeg, 180.0);
      // The tones' own frequency, within 0.01 %.
      EXPECT_NEAR(*step.measuredHz, c.reference.frequencyHz, 1e-4 * c.reference.frequencyHz);
    }
  }
}

struct DriftCase {
  std::string name;
  double expectedHz;
  double actualHz;
};

// The measured frequency reads the capture, not the request: a generator or sound card whose clock
// is off shows.
const std::vector<DriftCase> DriftCases = {
    {"FiftyPpmFastAtOneKilohertz", 1000.0, 1000.05},
    {"HundredPpmSlowAtTwentyHertz", 20.0, 19.998},
    {"TwoHundredPpmFastAtTwentyKilohertz", 20000.0, 20004.0},
    {"TypedInsteadOfSynthesized", 1000.0, 999.961},
};

TEST(StepAnalysis, MeasuredFrequencyFollowsTheCapture) {
  for (const auto& c : DriftCases) {
    SCOPED_TRACE(c.name);
    // The capture holds whole periods of the expected frequency, not of the actual one: at 1000.05
    // Hz, 4800 frames hold 100.005 periods.
    const std::size_t frames = wholePeriodFrames(c.expectedHz, Rate, 4800).value();
    const auto ref = synthesize(tone(-6, 0, c.actualHz, 0, 60), Rate, frames, 7);
    const auto dut = synthesize(tone(-6, 0, c.actualHz, 0, 60), Rate, frames, 8);
    const StepAnalysis step = analyseStep(ref, dut, ReferenceInput::Left, c.expectedHz, Rate);
    ASSERT_TRUE(step.measuredHz);
    // Within a thousandth of the difference it must find, or 0.001 % of the frequency.
    EXPECT_NEAR(*step.measuredHz, c.actualHz, 1e-5 * c.actualHz);
  }
}

struct VerdictCase {
  std::string name;
  std::vector<float> reference;
  StepVerdict verdict;
};

// The range from + length must lie within the samples, as nothing here checks it. The case below
// silences frames 2000 to 2479, which is 10 ms at 48 kHz.
std::vector<float> withGap(std::vector<float> samples, std::size_t from, std::size_t length) {
  std::fill(samples.begin() + static_cast<std::ptrdiff_t>(from),
            samples.begin() + static_cast<std::ptrdiff_t>(from + length), 0.0f);
  return samples;
}

// The step before still sounds at the start of the capture: the settling time was too short.
std::vector<float> changedAfter(std::size_t frames, double fromHz, double toHz) {
  // The block is 4800 frames long, so frames may not exceed that. Both tones start at phase 0, and
  // 480 frames hold 8 periods of 800 Hz and 10 of 1000 Hz. The join is thus smooth, and the change
  // of frequency alone must be noticed.
  auto samples = synthesize(tone(-6, 0, toHz), Rate, 4800, 1);
  const auto before = synthesize(tone(-6, 0, fromHz), Rate, frames, 1);
  std::copy(before.begin(), before.end(), samples.begin());
  return samples;
}

// The result has the length of a, and b must be at least as long.
std::vector<float> mix(std::vector<float> a, const std::vector<float>& b) {
  for (std::size_t i = 0; i < a.size(); ++i) {
    a[i] += b[i];
  }
  return a;
}

// The table separates a reference that is absent from one that is present but disturbed. A 1000 Hz
// tone at -40 dBFS is Measured with noise 35 dB below it, but Unsteady under hum ten times its
// amplitude. At -80 dBFS it counts as absent, while the accuracy cases still measure one at -60.
const std::vector<VerdictCase> VerdictCases = {
    {"CleanReference", synthesize(tone(-6, 0, 1000), Rate, 4800, 1), StepVerdict::Measured},
    {"NoisyButPresentReference", synthesize(tone(-40, 0, 1000, 0, 35), Rate, 4800, 1),
     StepVerdict::Measured},
    {"DigitalSilence", std::vector<float>(4800, 0.0f), StepVerdict::NoReference},
    {"HissOnlyFromAnOpenInput", synthesize(tone(-200, 0, 1000, 0, -100), Rate, 4800, 3),
     StepVerdict::NoReference},
    // Hum is no signal at the step's frequency.
    {"MainsHumButNoTone", synthesize(tone(-20, 0, 50), Rate, 4800, 1), StepVerdict::NoReference},
    // The tone is there, under something louder: taken again, at last said to be no steady sine.
    {"ToneUnderLouderHum",
     mix(synthesize(tone(-40, 0, 1000), Rate, 4800, 1),
         synthesize(tone(-20, 0, 50), Rate, 4800, 1)),
     StepVerdict::Unsteady},
    {"AToneBelowTheFloor", synthesize(tone(-80, 0, 1000), Rate, 4800, 1), StepVerdict::NoReference},
    {"DcOnly", std::vector<float>(4800, 0.25f), StepVerdict::NoReference},
    {"ATenMillisecondGap", withGap(synthesize(tone(-6, 0, 1000), Rate, 4800, 1), 2000, 480),
     StepVerdict::Unsteady},
    {"TheStepBeforeInTheFirstTenMilliseconds", changedAfter(480, 800.0, 1000.0),
     StepVerdict::Unsteady},
};

TEST(StepAnalysis, SaysWhenTheReferenceCannotBeTrusted) {
  // The device's input is the same steady tone in each case, so the verdict can change through the
  // reference alone.
  const auto dut = synthesize(tone(-10, 0, 1000), Rate, 4800, 9);
  for (const auto& c : VerdictCases) {
    SCOPED_TRACE(c.name);
    const StepAnalysis step = analyseStep(c.reference, dut, ReferenceInput::Left, 1000.0, Rate);
    EXPECT_EQ(step.verdict, c.verdict);
    // Figures only from a reference that is there and steady.
    EXPECT_EQ(step.gainDb.has_value(), c.verdict == StepVerdict::Measured);
    EXPECT_EQ(step.phaseDeg.has_value(), c.verdict == StepVerdict::Measured);
  }
}

// The left input then counts as the device's. The right one is much louder, at -3 dBFS, so a level
// taken from the wrong side or from both would miss -23.5 clearly. The verdict is still Measured,
// and the frequency is read from the left input.
TEST(StepAnalysis, WithoutAReferenceOnlyTheLeftInputsLevel) {
  const auto left = synthesize(tone(-23.5, 40, 1000, 0, 60), Rate, 4800, 1);
  const auto right = synthesize(tone(-3, 0, 1000), Rate, 4800, 2);
  const StepAnalysis step = analyseStep(left, right, ReferenceInput::None, 1000.0, Rate);
  EXPECT_EQ(step.verdict, StepVerdict::Measured);
  EXPECT_NEAR(step.dutDbfs, -23.5, 0.05);
  EXPECT_FALSE(step.referenceDbfs);
  EXPECT_FALSE(step.gainDb);
  EXPECT_FALSE(step.phaseDeg);
  ASSERT_TRUE(step.measuredHz);
  EXPECT_NEAR(*step.measuredHz, 1000.0, 0.1);
}

struct WrapCase {
  double degrees;
  double wrapped;
};

// The range is above -180 and up to 180 inclusive, so -180 and 540 both become 180. -720.5 needs
// two whole turns added to reach -0.5.
TEST(StepAnalysis, PhaseIsWrappedIntoTheHalfOpenTurn) {
  const std::vector<WrapCase> cases = {{0, 0},      {180, 180},  {-180, 180}, {540, 180},
                                       {-190, 170}, {190, -170}, {359, -1},   {-720.5, -0.5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.degrees);
    EXPECT_NEAR(wrapDegrees(c.degrees), c.wrapped, 1e-9);
  }
}

}  // namespace

namespace {

// A +3 dBFS sine peaks at 1.41, so clamping to 1.0 leaves flat tops at exactly full scale.
std::vector<float> flattened(std::vector<float> samples) {
  for (float& sample : samples) {
    sample = std::clamp(sample, -1.0f, 1.0f);
  }
  return samples;
}

// A clipped input, on the side it is measured, gives the verdict and no figure at all; the right
// input without a reference is not measured, and its clipping does not count.
TEST(StepAnalysis, AClippedInputGivesNoFigure) {
  const std::size_t frames = wholePeriodFrames(1000.0, Rate, 4800).value();
  const auto clean = synthesize(tone(-6, 0, 1000), Rate, frames, 1);
  const auto loud = flattened(synthesize(tone(+3, 0, 1000), Rate, frames, 2));
  struct Case {
    const char* name;
    // The inputs are references to the two blocks above, which must outlive the table.
    const std::vector<float>& left;
    const std::vector<float>& right;
    ReferenceInput reference;
    // The flags are in the order left, right, whichever side carries the reference.
    ClippedInputs clipped;
  };
  const Case cases[] = {
      {"the device's input, reference left", clean, loud, ReferenceInput::Left, {false, true}},
      {"the reference, reference left", loud, clean, ReferenceInput::Left, {true, false}},
      {"both", loud, loud, ReferenceInput::Right, {true, true}},
      {"the left input alone, no reference", loud, clean, ReferenceInput::None, {true, false}},
      {"the right input, not measured without a reference",
       clean,
       loud,
       ReferenceInput::None,
       {false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const StepAnalysis step = analyseStep(c.left, c.right, c.reference, 1000.0, Rate);
    EXPECT_EQ(step.clipped, c.clipped);
    if (c.clipped.any()) {
      EXPECT_EQ(step.verdict, StepVerdict::Clipped);
      // dutDbfs is not optional, so a value that is not finite stands for the missing level.
      EXPECT_FALSE(std::isfinite(step.dutDbfs));
      EXPECT_FALSE(step.referenceDbfs || step.gainDb || step.phaseDeg || step.measuredHz);
    } else {
      EXPECT_EQ(step.verdict, StepVerdict::Measured);
      // With the right input clipped but not measured, the level must still be the clean left
      // input's -6 dBFS.
      EXPECT_NEAR(step.dutDbfs, -6.0, 0.01);
    }
  }
}

}  // namespace

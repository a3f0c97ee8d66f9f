#include "response/ResponseSequence.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr unsigned Rate = 48000;

// A capture of the sequence's current step: the reference at -6 dBFS on the left, the device at
// half of it and a quarter turn late on the right.
std::vector<float> benchCapture(const ResponseSequence& sequence) {
  const double hz = sequence.synthesized();
  std::vector<float> frames(2 * sequence.captureFrames());
  for (std::size_t n = 0; n < frames.size() / 2; ++n) {
    const double angle = 2 * std::numbers::pi * hz * static_cast<double>(n) / Rate;
    frames[2 * n] = static_cast<float>(0.5 * std::cos(angle));
    frames[2 * n + 1] = static_cast<float>(0.25 * std::cos(angle - std::numbers::pi / 2));
  }
  return frames;
}

std::vector<float> silence(const ResponseSequence& sequence) {
  return std::vector<float>(2 * sequence.captureFrames(), 0.0f);
}

// The step before still sounding through the first fifth of the capture.
std::vector<float> changing(const ResponseSequence& sequence) {
  auto frames = benchCapture(sequence);
  for (std::size_t n = 0; n < frames.size() / 10; ++n) {
    frames[2 * n] = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 3.3 * n / 100));
  }
  return frames;
}

TEST(ResponseSequence, StepsThroughTheSynthesizedFrequencies) {
  ResponseSequence sequence({20.0, 1000.0, 20000.0}, Rate, ReferenceInput::Left);
  const std::vector<double> synthesized = {19.93030309677124, 999.9610483646393,
                                           19999.966025352478};
  for (std::size_t k = 0; k < synthesized.size(); ++k) {
    SCOPED_TRACE(k);
    ASSERT_FALSE(sequence.done());
    EXPECT_EQ(sequence.stepIndex(), k);
    EXPECT_DOUBLE_EQ(sequence.synthesized(), synthesized[k]);
    EXPECT_GE(sequence.captureFrames(), Rate / 10);
    const auto judgement = sequence.judge(benchCapture(sequence), false);
    ASSERT_EQ(judgement.kind, ResponseSequence::Judgement::Kind::Measured);
    EXPECT_EQ(judgement.point.step, k + 1);
    EXPECT_DOUBLE_EQ(judgement.point.frequencyHz, synthesized[k]);
    EXPECT_NEAR(*judgement.point.gainDb, -6.0206, 0.001);
    EXPECT_NEAR(*judgement.point.phaseDeg, -90.0, 0.01);
  }
  EXPECT_TRUE(sequence.done());
}

// The distortion is measured where a front asks for it: the bench's device is linear, so none of
// its harmonics stands above the noise, and all of those below the Nyquist frequency are listed.
TEST(ResponseSequence, APointCarriesTheDistortionWhenAsked) {
  for (const bool asked : {false, true}) {
    SCOPED_TRACE(asked);
    ResponseSequence sequence({1000.0}, Rate, ReferenceInput::Left, asked);
    const auto judgement = sequence.judge(benchCapture(sequence), false);
    ASSERT_EQ(judgement.kind, ResponseSequence::Judgement::Kind::Measured);
    ASSERT_EQ(judgement.point.distortion.has_value(), asked);
    if (asked) {
      EXPECT_EQ(judgement.point.distortion->device.harmonics.size(), 8u);
      EXPECT_EQ(judgement.point.distortion->device.counted, 0u);
      ASSERT_TRUE(judgement.point.distortion->generator);
      EXPECT_EQ(judgement.point.distortion->generator->counted, 0u);
    }
  }
}

// The impedance through a series resistor where a front asks for it: the bench's device is half
// the reference a quarter turn late, H = -j/2, so Z = 10 x H / (1 - H) = -2 - 4j ohms.
TEST(ResponseSequence, APointCarriesTheImpedanceWhenAsked) {
  for (const std::optional<double> ohms : {std::optional<double>(), std::optional<double>(10.0)}) {
    SCOPED_TRACE(ohms.has_value());
    ResponseSequence sequence({1000.0}, Rate, ReferenceInput::Left, false, ohms);
    const auto judgement = sequence.judge(benchCapture(sequence), false);
    ASSERT_EQ(judgement.kind, ResponseSequence::Judgement::Kind::Measured);
    ASSERT_EQ(judgement.point.impedance.has_value(), ohms.has_value());
    if (ohms) {
      const Impedance& z = *judgement.point.impedance;
      ASSERT_EQ(z.verdict, ImpedanceVerdict::Measured);
      EXPECT_NEAR(*z.ohms, std::sqrt(20.0), 1e-4);
      EXPECT_NEAR(*z.degrees, std::atan2(-4.0, -2.0) * 180.0 / std::numbers::pi, 1e-3);
    }
  }
}

struct AttemptsCase {
  std::string name;
  // What each capture is: 'b' the bench, 's' silence, 'c' a change inside, 'o' an overrun.
  std::string captures;
  ResponseSequence::Judgement::Kind last;
  std::string failureHas;
};

const std::vector<AttemptsCase> AttemptsCases = {
    {"AnOverrunIsTakenAgain", "ob", ResponseSequence::Judgement::Kind::Measured, ""},
    {"AChangeIsTakenAgain", "ccb", ResponseSequence::Judgement::Kind::Measured, ""},
    {"SilenceIsTakenAgainThenSaid", "ssss", ResponseSequence::Judgement::Kind::Failed,
     "no signal on the reference input (left) at 999.961 Hz"},
    {"ChangesFourTimesAreSaid", "cccc", ResponseSequence::Judgement::Kind::Failed,
     "did not hold a steady sine at 999.961 Hz in 4 captures"},
    {"OverrunsFourTimesAreSaid", "oooo", ResponseSequence::Judgement::Kind::Failed,
     "lost frames (4 overruns)"},
    {"TheLastWholeCaptureSaysWhy", "soso", ResponseSequence::Judgement::Kind::Failed,
     "no signal on the reference"},
    {"TheFourthTryStillCounts", "ooob", ResponseSequence::Judgement::Kind::Measured, ""},
};

TEST(ResponseSequence, TakesACaptureAgainAFewTimesThenSaysWhy) {
  for (const auto& c : AttemptsCases) {
    SCOPED_TRACE(c.name);
    ResponseSequence sequence({1000.0, 2000.0}, Rate, ReferenceInput::Left);
    ResponseSequence::Judgement judgement;
    for (std::size_t i = 0; i < c.captures.size(); ++i) {
      const char kind = c.captures[i];
      const auto frames = kind == 's'   ? silence(sequence)
                          : kind == 'c' ? changing(sequence)
                                        : benchCapture(sequence);
      judgement = sequence.judge(frames, kind == 'o');
      if (i + 1 < c.captures.size()) {
        EXPECT_EQ(judgement.kind, ResponseSequence::Judgement::Kind::Again) << i;
      }
    }
    EXPECT_EQ(judgement.kind, c.last);
    EXPECT_NE(judgement.failure.find(c.failureHas), std::string::npos) << judgement.failure;
    // A measured step moves on; the next one starts with its own attempts.
    EXPECT_EQ(sequence.stepIndex(),
              c.last == ResponseSequence::Judgement::Kind::Measured ? 1u : 0u);
  }
}

}  // namespace

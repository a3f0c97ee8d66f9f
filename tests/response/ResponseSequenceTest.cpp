#include "response/ResponseSequence.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>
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
    ResponseSequence sequence({1000.0}, Rate, ReferenceInput::Left, false, 1, 0, ohms);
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

// The bench's capture with white noise on the device's input, the tone's RMS snrDb above it.
std::vector<float> noisyCapture(const ResponseSequence& sequence, double snrDb, unsigned seed) {
  auto frames = benchCapture(sequence);
  const double noiseRms = 0.25 / std::numbers::sqrt2 * std::pow(10.0, -snrDb / 20);
  std::mt19937 random(seed);
  std::normal_distribution<double> noise(0.0, noiseRms);
  for (std::size_t n = 1; n < frames.size(); n += 2) {
    frames[n] = static_cast<float>(frames[n] + noise(random));
  }
  return frames;
}

// One fitted sine's spread of amplitude and phase under white noise of RMS sigma over N samples:
// sigma sqrt(2 / N), over the amplitude.
double fittedSpread(double snrDb, std::size_t frames) {
  return std::pow(10.0, -snrDb / 20) / std::numbers::sqrt2 * std::sqrt(2.0 / frames);
}

TEST(ResponseSequence, AveragingCombinesTheCapturesOfAStepAndGivesTheirSpread) {
  constexpr unsigned Captures = 16;
  constexpr double SnrDb = 20.0;
  ResponseSequence sequence({1000.0, 2000.0}, Rate, ReferenceInput::Left, false, Captures);
  const double relative = fittedSpread(SnrDb, sequence.captureFrames());
  const double gainSpreadDb = 20 / std::log(10.0) * relative;
  const double phaseSpreadDeg = relative * 180 / std::numbers::pi;
  for (std::size_t step = 0; step < 2; ++step) {
    SCOPED_TRACE(step);
    for (unsigned k = 1; k < Captures; ++k) {
      ASSERT_EQ(sequence.judge(noisyCapture(sequence, SnrDb, 100 * step + k), false).kind,
                ResponseSequence::Judgement::Kind::Captured);
      EXPECT_EQ(sequence.stepIndex(), step);
    }
    const auto judgement = sequence.judge(noisyCapture(sequence, SnrDb, 100 * step), false);
    ASSERT_EQ(judgement.kind, ResponseSequence::Judgement::Kind::Measured);
    const ResponsePoint& point = judgement.point;
    EXPECT_EQ(point.step, step + 1);
    std::printf(
        "step %zu: gain %.5f dB (spread %.5f, one fit's %.5f), phase %.4f deg (spread "
        "%.4f, one fit's %.4f)\n",
        step + 1, *point.gainDb, *point.gainSpreadDb, gainSpreadDb, *point.phaseDeg,
        *point.phaseSpreadDeg, phaseSpreadDeg);
    // The mean of 16 lies within four of its own standard deviations (one fit's over 4) of the
    // truth; one fit's alone would often lie further.
    EXPECT_NEAR(*point.gainDb, -6.0206, 4 * gainSpreadDb / 4);
    EXPECT_NEAR(*point.phaseDeg, -90.0, 4 * phaseSpreadDeg / 4);
    // Fifteen degrees of freedom put a sample deviation within a factor of 1.6 of the true one
    // but once in a thousand draws; the seeds are fixed, so this does not flicker.
    EXPECT_GT(*point.gainSpreadDb, gainSpreadDb / 1.6);
    EXPECT_LT(*point.gainSpreadDb, gainSpreadDb * 1.6);
    EXPECT_GT(*point.phaseSpreadDeg, phaseSpreadDeg / 1.6);
    EXPECT_LT(*point.phaseSpreadDeg, phaseSpreadDeg * 1.6);
  }
  EXPECT_TRUE(sequence.done());
}

TEST(ResponseSequence, ACaptureTakenAgainDoesNotCountTowardsTheAverage) {
  ResponseSequence sequence({1000.0}, Rate, ReferenceInput::Left, false, 2);
  EXPECT_EQ(sequence.judge(benchCapture(sequence), false).kind,
            ResponseSequence::Judgement::Kind::Captured);
  // A lost frame or a glitch: taken again, and the attempts start afresh for each capture.
  for (int attempt = 1; attempt < ResponseSequence::MaxAttempts; ++attempt) {
    EXPECT_EQ(sequence.judge(changing(sequence), false).kind,
              ResponseSequence::Judgement::Kind::Again);
  }
  const auto judgement = sequence.judge(benchCapture(sequence), false);
  ASSERT_EQ(judgement.kind, ResponseSequence::Judgement::Kind::Measured);
  EXPECT_NEAR(*judgement.point.gainDb, -6.0206, 0.001);
  EXPECT_NEAR(*judgement.point.gainSpreadDb, 0.0, 1e-4);
}

TEST(ResponseSequence, WithoutAReferenceAveragingTakesTheLevelsMeanAmplitude) {
  ResponseSequence sequence({1000.0}, Rate, ReferenceInput::None, false, 2);
  // The left input at 0.5 and then at 0.25: the mean amplitude 0.375.
  auto louder = benchCapture(sequence);
  auto quieter = benchCapture(sequence);
  for (std::size_t n = 0; n < quieter.size(); n += 2) {
    quieter[n] *= 0.5f;
  }
  EXPECT_EQ(sequence.judge(louder, false).kind, ResponseSequence::Judgement::Kind::Captured);
  const auto judgement = sequence.judge(quieter, false);
  ASSERT_EQ(judgement.kind, ResponseSequence::Judgement::Kind::Measured);
  EXPECT_NEAR(judgement.point.dutDbfs, 20 * std::log10(0.375), 0.001);
  EXPECT_FALSE(judgement.point.gainDb);
  EXPECT_FALSE(judgement.point.gainSpreadDb);
  EXPECT_FALSE(judgement.point.referenceDbfs);
}

struct CyclesCase {
  std::string name;
  double hz;
  unsigned minCycles;
  double periods;  // the capture's length in periods of the synthesized frequency, nearest
};

const std::vector<CyclesCase> CyclesCases = {
    // 20 Hz: a tenth of a second holds two periods; asked for ten, the capture holds ten.
    {"LowFrequencyLonger", 20.0, 10, 10},
    {"WithoutMinimumTheLengthAlone", 20.0, 0, 2},
    // 1 kHz: a tenth of a second holds a hundred periods already.
    {"HighFrequencyUnchanged", 1000.0, 10, 100},
    {"ManyPeriods", 1000.0, 250, 250},
};

TEST(ResponseSequence, EachCaptureHoldsAtLeastTheMinimumCycles) {
  for (const CyclesCase& c : CyclesCases) {
    SCOPED_TRACE(c.name);
    ResponseSequence sequence({c.hz}, Rate, ReferenceInput::Left, false, 1, c.minCycles);
    const double periods = sequence.captureFrames() * sequence.synthesized() / Rate;
    EXPECT_NEAR(periods, c.periods, 0.5 * sequence.synthesized() / Rate);
    const auto judgement = sequence.judge(benchCapture(sequence), false);
    ASSERT_EQ(judgement.kind, ResponseSequence::Judgement::Kind::Measured);
    EXPECT_NEAR(*judgement.point.gainDb, -6.0206, 0.001);
  }
}

TEST(ResponseSequence, AMinimumOfCyclesLongerThanACaptureMayBeIsRefused) {
  EXPECT_TRUE(ResponseSequence::check({20.0, 1000.0}, Rate, 1000));  // 50 s at 20 Hz
  const auto refused = ResponseSequence::check({10.0, 1000.0}, Rate, 1000);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.problem().message,
            "a step of 10.000000 Hz needs 1000 periods: more than 60 s a capture (fewer "
            "--min-cycles, or a higher --from)");
}

}  // namespace

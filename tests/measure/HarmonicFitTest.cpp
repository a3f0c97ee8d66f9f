#include "measure/HarmonicFit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <string>
#include <vector>

#include "measure/BandPower.h"
#include "tests/measure/SyntheticCapture.h"

namespace {

constexpr double Rate = 48000.0;

struct FitCase {
  std::string name;
  double hz;
  std::size_t frames;  // whole periods or not: the joint fit is exact either way
};

const std::vector<FitCase> FitCases = {
    {"WholePeriodsAtOneKilohertz", 1000.0, 4800},
    {"APeriodAndAThirdAtTwentyHertz", 20.0, 3200},
    {"NoWholePeriodsAt997Hertz", 997.0, 4801},
    {"FiveHertzTwoPeriods", 5.0, 19200},
};

// DC, a fundamental and harmonics 2 to 5, each of its own level and phase.
const std::vector<std::complex<double>> Phasors = {std::polar(0.5, 0.3), std::polar(1e-2, -1.0),
                                                   std::polar(3e-3, 2.0), std::polar(1e-4, -2.5),
                                                   std::polar(3e-5, 0.7)};
constexpr double Offset = 0.1;

std::vector<float> harmonicSamples(double hz, std::size_t frames) {
  std::vector<float> samples(frames);
  for (std::size_t n = 0; n < frames; ++n) {
    const double angle = 2.0 * std::numbers::pi * hz * static_cast<double>(n) / Rate;
    double x = Offset;
    for (std::size_t k = 0; k < Phasors.size(); ++k) {
      x += (Phasors[k] * std::polar(1.0, static_cast<double>(k + 1) * angle)).real();
    }
    samples[n] = static_cast<float>(x);
  }
  return samples;
}

TEST(HarmonicFit, ReproducesEachHarmonicOverAnyLength) {
  for (const auto& c : FitCases) {
    SCOPED_TRACE(c.name);
    const auto samples = harmonicSamples(c.hz, c.frames);
    const auto turns = fundamentalTurns(samples.size(), c.hz / Rate);
    const HarmonicFit fit = fitHarmonics(samples, turns, 7);
    ASSERT_EQ(fit.phasors.size(), 7u);
    EXPECT_NEAR(fit.offset, Offset, 1e-6);
    for (std::size_t k = 0; k < fit.phasors.size(); ++k) {
      SCOPED_TRACE(k + 1);
      const std::complex<double> expected = k < Phasors.size() ? Phasors[k] : 0.0;
      // The samples are floats: each term to within their rounding, far below any harmonic here.
      EXPECT_LT(std::abs(fit.phasors[k] - expected), 1e-7);
    }
    EXPECT_LT(fit.residualRms, 1e-7);
    // Less the fundamental and DC, the harmonics' power is left: over whole periods, where the
    // terms are orthogonal, exactly.
    const double periods = c.hz * static_cast<double>(c.frames) / Rate;
    if (periods != std::round(periods)) {
      continue;
    }
    const auto rest = residualOf(samples, fit, turns, 1);
    double power = 0.0;
    for (const double r : rest) {
      power += r * r / static_cast<double>(rest.size());
    }
    double harmonics = 0.0;
    for (std::size_t k = 1; k < Phasors.size(); ++k) {
      harmonics += std::norm(Phasors[k]) / 2.0;
    }
    EXPECT_NEAR(power / harmonics, 1.0, 1e-6);
  }
}

struct OrderCase {
  double hz;
  std::size_t frames;
  int highest;
};

TEST(HarmonicFit, FitsOnlyHarmonicsBelowTheNyquistFrequency) {
  const std::vector<OrderCase> cases = {
      // A bin of 4800 frames is 10 Hz: the highest harmonic may reach 23990 Hz.
      {1000, 4800, 9},  {2665, 4800, 9},  {2666, 4800, 8},  {10000, 4800, 2},
      {11995, 4800, 2}, {11996, 4800, 1}, {23000, 4800, 1}, {16000, 4800, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hz);
    EXPECT_EQ(highestOrderBelowNyquist(c.hz / Rate, c.frames, 9), c.highest);
  }
}

struct BandCase {
  std::string name;
  double lowHz;
  double highHz;
  double expectedFraction;  // of the block's mean square
  double tolerance;
};

TEST(BandPower, WhiteNoiseDividesInProportionAndATonesPowerStaysInItsBand) {
  const auto noise = synthesize(SyntheticTone{-200.0, 0.0, 1000.0, 0.0, -200.0}, Rate, 4800, 5);
  const std::vector<double> noiseSamples(noise.begin(), noise.end());
  double total = 0.0;
  for (const double x : noiseSamples) {
    total += x * x / static_cast<double>(noiseSamples.size());
  }
  const std::vector<BandCase> noiseCases = {
      {"Everything", 0.0, 24000.0, 1.0, 1e-9},
      {"TheLowerHalf", 0.0, 12000.0, 0.5, 0.03},
      {"TheAudioBand", 20.0, 20000.0, 19980.0 / 24000.0, 0.03},
  };
  for (const auto& c : noiseCases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(bandPower(noiseSamples, c.lowHz / Rate, c.highHz / Rate) / total,
                c.expectedFraction, c.tolerance);
  }
  const auto tone = synthesize(SyntheticTone{-6.0, 30.0, 3000.0, 0.0, 200.0}, Rate, 4800, 1);
  const std::vector<double> toneSamples(tone.begin(), tone.end());
  const double tonePower = std::pow(10.0, -6.0 / 10.0) / 2.0;
  // The block is no power of two: padded, the tone's sidelobes reach a few parts in ten thousand
  // of its power across an edge 300 bins away.
  EXPECT_NEAR(bandPower(toneSamples, 20.0 / Rate, 20000.0 / Rate) / tonePower, 1.0, 1e-3);
  EXPECT_LT(bandPower(toneSamples, 6000.0 / Rate, 20000.0 / Rate) / tonePower, 1e-3);
}

}  // namespace

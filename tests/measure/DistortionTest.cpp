#include "measure/Distortion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "measure/WholePeriods.h"

namespace {

constexpr double Rate = 48000.0;

double fromDb(double db) {
  return std::pow(10.0, db / 20.0);
}

double dbOf(double ratio) {
  return 20.0 * std::log10(ratio);
}

std::size_t framesFor(double hz) {
  return wholePeriodFrames(hz, Rate, static_cast<std::size_t>(MinimumCaptureSeconds * Rate))
      .value();
}

// A capture made sample by sample from the tone's angle, with white noise of a given RMS.
std::vector<float> capture(double hz, std::size_t frames, double noiseRms, unsigned seed,
                           const std::function<double(double angle)>& signal) {
  std::mt19937 random(seed);
  std::normal_distribution<double> noise(0.0, noiseRms > 0.0 ? noiseRms : 1.0);
  std::vector<float> samples(frames);
  for (std::size_t n = 0; n < frames; ++n) {
    const double angle = 2.0 * std::numbers::pi * hz * static_cast<double>(n) / Rate + 0.25;
    samples[n] = static_cast<float>(signal(angle) + (noiseRms > 0.0 ? noise(random) : 0.0));
  }
  return samples;
}

// What a device with a memoryless polynomial y = x + a2 x^2 + a3 x^3 makes of x = A cos(angle):
// x^2 = A^2 (1 + cos 2 angle) / 2 and x^3 = A^3 (3 cos angle + cos 3 angle) / 4, so its
// fundamental is A + 3 a3 A^3 / 4, its second harmonic a2 A^2 / 2 and its third a3 A^3 / 4.
struct Polynomial {
  double amplitude;
  double a2;
  double a3;
  double operator()(double angle) const {
    const double x = amplitude * std::cos(angle);
    return x + a2 * x * x + a3 * x * x * x;
  }
  double fundamental() const { return amplitude + 0.75 * a3 * std::pow(amplitude, 3); }
  double second() const { return 0.5 * a2 * amplitude * amplitude; }
  double third() const { return 0.25 * a3 * std::pow(amplitude, 3); }
};

// The polynomial whose second and third harmonics lie about so far below the fundamental.
Polynomial polynomialFor(double amplitude, double secondDbc, double thirdDbc) {
  return Polynomial{amplitude, 2.0 * fromDb(secondDbc) / amplitude,
                    4.0 * fromDb(thirdDbc) / (amplitude * amplitude)};
}

// A capture's expected figures: a level for each listed order (none: below the noise).
struct Expected {
  std::vector<std::optional<double>> dbc;  // orders 2, 3, ...
  double thdnDb;
};

// THD+N of a polynomial's output with white noise: the harmonics inside the band and the noise's
// share of it (white noise divides over the band in proportion to its width).
double thdnOf(const Polynomial& p, double hz, double noiseRms) {
  const double bandFraction = (thdnHighHz(Rate) - ThdnLowHz) / (Rate / 2.0);
  double power = noiseRms * noiseRms * bandFraction;
  if (2 * hz <= thdnHighHz(Rate)) {
    power += p.second() * p.second() / 2.0;
  }
  if (3 * hz <= thdnHighHz(Rate)) {
    power += p.third() * p.third() / 2.0;
  }
  return 10.0 * std::log10(power / (p.fundamental() * p.fundamental() / 2.0));
}

struct PolynomialCase {
  std::string name;
  double hz;
  Polynomial polynomial;
  double snrDb;  // the input tone's RMS over the noise's
  // Orders listed (those below the Nyquist frequency); which are counted follows from the levels.
  std::size_t orders;
  std::vector<bool> counted;  // orders 2, 3, ...
};

const std::vector<PolynomialCase> PolynomialCases = {
    {"MinusFortyAndMinusSixty",
     997,
     polynomialFor(0.5, -40, -60),
     100,
     8,
     {true, true, false, false, false, false, false, false}},
    {"DownToMinusNinety",
     997,
     polynomialFor(0.5, -90, -80),
     110,
     8,
     {true, true, false, false, false, false, false, false}},
    {"AtTwentyHertz",
     20,
     polynomialFor(0.7, -50, -70),
     100,
     8,
     {true, true, false, false, false, false, false, false}},
    {"BothInsideTheBandAtFiveKilohertz",
     5000,
     polynomialFor(0.3, -70, -45),
     100,
     3,
     {true, true, false}},
    // The noise floor is 2 sigma / sqrt(4800) below: -94 dBc. A second at -100 dBc is no harmonic
    // one can tell from the noise (the noise would have to reach over 10 dB above its expected
    // level to lift it over the threshold); the third is.
    {"AHarmonicUnderTheNoise",
     997,
     polynomialFor(0.5, -100, -50),
     60,
     8,
     {false, true, false, false, false, false, false, false}},
    {"NoiseAlone",
     997,
     Polynomial{0.5, 0.0, 0.0},
     60,
     8,
     {false, false, false, false, false, false, false, false}},
    // 2f = 18 kHz is measured; 3f = 27 kHz aliases to 21 kHz, no harmonic and outside THD+N's band.
    {"NineKilohertzOnlyTheSecondBelowNyquist", 9000, polynomialFor(0.5, -60, -50), 100, 1, {true}},
    {"TwentyThreeKilohertzNoHarmonicBelowNyquist", 23000, Polynomial{0.5, 0.0, 0.0}, 80, 0, {}},
};

TEST(Distortion, PolynomialHarmonicsThdAndThdnWithinTheirTolerance) {
  for (std::size_t i = 0; i < PolynomialCases.size(); ++i) {
    const auto& c = PolynomialCases[i];
    SCOPED_TRACE(c.name);
    const Polynomial& p = c.polynomial;
    const double noiseRms = p.amplitude / std::numbers::sqrt2 * fromDb(-c.snrDb);
    const std::size_t frames = framesFor(c.hz);
    const auto left = capture(c.hz, frames, noiseRms, static_cast<unsigned>(i) + 1, p);
    const auto distortion = analyseDistortion(left, {}, ReferenceInput::None, c.hz, Rate);
    ASSERT_TRUE(distortion);
    EXPECT_FALSE(distortion->generator);
    const HarmonicSet& set = distortion->device;
    ASSERT_EQ(set.harmonics.size(), c.orders);
    const std::vector<double> exact = {p.second(), p.third()};
    std::size_t counted = 0;
    double power = 0.0;
    for (std::size_t k = 0; k < c.orders; ++k) {
      SCOPED_TRACE("order " + std::to_string(k + 2));
      EXPECT_EQ(set.harmonics[k].order, static_cast<int>(k) + 2);
      ASSERT_EQ(set.harmonics[k].dbc.has_value(), c.counted[k]);
      if (c.counted[k]) {
        EXPECT_NEAR(*set.harmonics[k].dbc, dbOf(exact[k] / p.fundamental()), 0.5);
        power += exact[k] * exact[k];
        ++counted;
      }
    }
    EXPECT_EQ(set.counted, counted);
    ASSERT_EQ(set.thdDb.has_value(), counted > 0);
    if (counted > 0) {
      const double thd = std::sqrt(power) / p.fundamental();
      EXPECT_NEAR(*set.thdDb, dbOf(thd), 0.5);
      EXPECT_NEAR(*set.thdPercent / (100.0 * thd), 1.0, 0.06);  // 0.5 dB
    }
    // The floor: one fitted sine's worth of the noise, 2 sigma / sqrt(N) (the noise dominates
    // the float samples' rounding in every case).
    const double floorDbc =
        dbOf(2.0 * noiseRms / std::sqrt(static_cast<double>(frames)) / p.fundamental());
    if (c.hz < 9000) {  // above, what aliased from above the Nyquist frequency raises it
      EXPECT_NEAR(set.noiseFloorDbc, floorDbc, 0.5);
    }
    EXPECT_NEAR(distortion->thdnDb, thdnOf(p, c.hz, noiseRms), 1.0);
    EXPECT_EQ(distortion->thdnLowHz, 20.0);
    EXPECT_EQ(distortion->thdnHighHz, 20000.0);
  }
}

// A sine of peak A clipped at +-c = A cos(alpha) has odd harmonics only:
// b_k = 4/pi [c sin(k alpha) / k + A/2 (S(k - 1) + S(k + 1))], S(m) = [sin(m t) / m] from alpha to
// pi/2, and S(0) = pi/2 - alpha.
double clippedHarmonic(double amplitude, double clip, int k) {
  if (k % 2 == 0) {
    return 0.0;
  }
  const double alpha = std::acos(clip / amplitude);
  const auto s = [alpha](int m) {
    return m == 0 ? std::numbers::pi / 2.0 - alpha
                  : (std::sin(m * std::numbers::pi / 2.0) - std::sin(m * alpha)) / m;
  };
  return 4.0 / std::numbers::pi *
         (clip * std::sin(k * alpha) / k + amplitude / 2.0 * (s(k - 1) + s(k + 1)));
}

double clipped(double amplitude, double clip, double angle) {
  return std::clamp(amplitude * std::cos(angle), -clip, clip);
}

TEST(Distortion, AClippedDeviceShowsItsOddHarmonicsAndStaysMeasured) {
  constexpr double Hz = 997.0;
  constexpr double Amplitude = 1.0;
  // Full scale on the device's input: odd harmonics from -17 to -42 dBc, and those above the ninth
  // (-39 dBc together, left to the residual) put the floor near -73 dBc.
  constexpr double Clip = 0.7;
  const std::size_t frames = framesFor(Hz);
  const double noiseRms = 1e-6;
  const auto ref = capture(Hz, frames, noiseRms, 1, [](double a) { return 0.5 * std::cos(a); });
  const auto dut =
      capture(Hz, frames, noiseRms, 2, [](double a) { return clipped(Amplitude, Clip, a); });
  // The verdict is the step's own: the device may distort, only the reference must be clean.
  const StepAnalysis step = analyseStep(ref, dut, ReferenceInput::Left, Hz, Rate);
  EXPECT_EQ(step.verdict, StepVerdict::Measured);
  const auto distortion = analyseDistortion(ref, dut, ReferenceInput::Left, Hz, Rate);
  ASSERT_TRUE(distortion && distortion->generator);
  EXPECT_EQ(distortion->generator->counted, 0u);
  const double fundamental = clippedHarmonic(Amplitude, Clip, 1);
  double power = 0.0;
  for (const HarmonicLevel& level : distortion->device.harmonics) {
    SCOPED_TRACE(level.order);
    const double exact = clippedHarmonic(Amplitude, Clip, level.order);
    ASSERT_EQ(level.dbc.has_value(), level.order % 2 == 1);
    if (level.dbc) {
      EXPECT_NEAR(*level.dbc, dbOf(std::abs(exact) / fundamental), 0.5);
      power += exact * exact;
    }
  }
  EXPECT_EQ(distortion->device.counted, 4u);
  ASSERT_TRUE(distortion->device.thdDb);
  EXPECT_NEAR(*distortion->device.thdDb, dbOf(std::sqrt(power) / fundamental), 0.5);
}

// A hard-clipped reference is never measured: clipped by the card, at full scale, the step says
// it clipped; clipped before the card (at half scale, by something between generator and input),
// it is no steady sine.
TEST(Distortion, AHardClippedReferenceIsNoSteadySine) {
  constexpr double Hz = 997.0;
  const std::size_t frames = framesFor(Hz);
  const auto dut = capture(Hz, frames, 1e-6, 2, [](double a) { return 0.5 * std::cos(a); });
  const auto atFullScale =
      capture(Hz, frames, 1e-6, 1, [](double a) { return clipped(2.0, 1.0, a); });
  EXPECT_EQ(analyseStep(atFullScale, dut, ReferenceInput::Left, Hz, Rate).verdict,
            StepVerdict::Clipped);
  const auto beforeTheCard =
      capture(Hz, frames, 1e-6, 1, [](double a) { return clipped(1.0, 0.5, a); });
  EXPECT_EQ(analyseStep(beforeTheCard, dut, ReferenceInput::Left, Hz, Rate).verdict,
            StepVerdict::Unsteady);
}

struct ReferenceCase {
  std::string name;
  double gain;                         // the device's, flat over the band (negative: it inverts)
  std::optional<double> ownSecondDbc;  // a second harmonic the device adds to its output
};

const std::vector<ReferenceCase> ReferenceCases = {
    {"ALinearAttenuator", fromDb(-6.0), std::nullopt},
    {"AnInvertingAmplifier", -fromDb(10.0), std::nullopt},
    {"ADeviceWithItsOwnSecond", fromDb(-3.0), -70.0},
};

// The generator's own third harmonic at -65 dBc, through a device that adds nothing (or a second
// of its own): the generator's third is the generator's, not the device's.
TEST(Distortion, TheGeneratorsHarmonicsAreTakenApartFromTheDevices) {
  constexpr double Hz = 997.0;
  constexpr double GeneratorThirdDbc = -65.0;
  constexpr double Peak = 0.5;
  const std::size_t frames = framesFor(Hz);
  const auto generator = [&](double a) {
    return Peak * (std::cos(a) + fromDb(GeneratorThirdDbc) * std::cos(3.0 * a + 0.4));
  };
  for (const bool referenceOnLeft : {true, false}) {
    for (std::size_t i = 0; i < ReferenceCases.size(); ++i) {
      const auto& c = ReferenceCases[i];
      SCOPED_TRACE(c.name + (referenceOnLeft ? ", reference left" : ", reference right"));
      const double noiseRms = Peak * 1e-5;
      const auto ref = capture(Hz, frames, noiseRms, 2 * static_cast<unsigned>(i) + 1, generator);
      const auto device = [&](double a) {
        double y = c.gain * generator(a);
        if (c.ownSecondDbc) {
          y += std::abs(c.gain) * Peak * fromDb(*c.ownSecondDbc) * std::cos(2.0 * a - 1.1);
        }
        return y;
      };
      const auto dut = capture(Hz, frames, noiseRms, 2 * static_cast<unsigned>(i) + 2, device);
      const auto distortion = referenceOnLeft
                                  ? analyseDistortion(ref, dut, ReferenceInput::Left, Hz, Rate)
                                  : analyseDistortion(dut, ref, ReferenceInput::Right, Hz, Rate);
      ASSERT_TRUE(distortion && distortion->generator);
      // Orders 2, 3, ...: harmonics[1] is the third.
      ASSERT_TRUE(distortion->generator->harmonics[1].dbc);
      EXPECT_NEAR(*distortion->generator->harmonics[1].dbc, GeneratorThirdDbc, 0.5);
      EXPECT_EQ(distortion->generator->counted, 1u);
      ASSERT_TRUE(distortion->measured.harmonics[1].dbc);
      EXPECT_NEAR(*distortion->measured.harmonics[1].dbc, GeneratorThirdDbc, 0.5);
      // The device's own: its third is gone below the noise.
      EXPECT_FALSE(distortion->device.harmonics[1].dbc);
      if (c.ownSecondDbc) {
        ASSERT_TRUE(distortion->device.harmonics[0].dbc);
        EXPECT_NEAR(*distortion->device.harmonics[0].dbc, *c.ownSecondDbc, 0.5);
        EXPECT_EQ(distortion->device.counted, 1u);
        ASSERT_TRUE(distortion->device.thdDb);
        EXPECT_NEAR(*distortion->device.thdDb, *c.ownSecondDbc, 0.5);
      } else {
        EXPECT_EQ(distortion->device.counted, 0u);
        EXPECT_FALSE(distortion->device.thdDb);
        EXPECT_FALSE(distortion->device.thdPercent);
      }
    }
  }
}

// The limit, as said: through a device whose response moves between f and 3f (a first-order
// low-pass at 1 kHz) the generator's third is taken away at the gain at f, and what is left of it,
// reference_3 x (H(3f) - H(f)), shows as the device's own.
TEST(Distortion, WhereTheGainAtTheHarmonicDiffersWhatIsLeftIsAsSaid) {
  constexpr double Hz = 997.0;
  constexpr double Third = 5.623413251903491e-4;  // -65 dBc
  constexpr double Peak = 0.5;
  const auto lowPass = [](double hz) { return 1.0 / std::complex<double>(1.0, hz / 1000.0); };
  const std::complex<double> h1 = lowPass(Hz);
  const std::complex<double> h3 = lowPass(3 * Hz);
  const std::size_t frames = framesFor(Hz);
  const double noiseRms = Peak * 1e-6;
  const auto ref = capture(Hz, frames, noiseRms, 1, [&](double a) {
    return Peak * (std::cos(a) + Third * std::cos(3.0 * a + 0.4));
  });
  const auto dut = capture(Hz, frames, noiseRms, 2, [&](double a) {
    return Peak * (std::abs(h1) * std::cos(a + std::arg(h1)) +
                   Third * std::abs(h3) * std::cos(3.0 * a + 0.4 + std::arg(h3)));
  });
  const auto distortion = analyseDistortion(ref, dut, ReferenceInput::Left, Hz, Rate);
  ASSERT_TRUE(distortion);
  ASSERT_TRUE(distortion->device.harmonics[1].dbc);
  EXPECT_NEAR(*distortion->device.harmonics[1].dbc, dbOf(Third * std::abs(h3 - h1) / std::abs(h1)),
              0.5);
  // As captured, the third is the generator's through the device at 3f.
  ASSERT_TRUE(distortion->measured.harmonics[1].dbc);
  EXPECT_NEAR(*distortion->measured.harmonics[1].dbc, dbOf(Third * std::abs(h3) / std::abs(h1)),
              0.5);
}

TEST(Distortion, DigitalSilenceOnAMeasuredInputHasNoDistortion) {
  const std::size_t frames = framesFor(1000.0);
  const std::vector<float> silence(frames, 0.0f);
  const auto tone = capture(1000.0, frames, 0.0, 1, [](double a) { return 0.5 * std::cos(a); });
  EXPECT_FALSE(analyseDistortion(silence, {}, ReferenceInput::None, 1000.0, Rate));
  EXPECT_FALSE(analyseDistortion(tone, silence, ReferenceInput::Left, 1000.0, Rate));
  EXPECT_FALSE(analyseDistortion(silence, tone, ReferenceInput::Left, 1000.0, Rate));
}

}  // namespace

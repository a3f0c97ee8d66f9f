/*
 * Parses text descriptions of devices, such as "lowpass:1000,gain:-6", and holds the result
 * against closed formulas and against its own samples. Several tests run a generated sine through
 * process(), which works in place, and give input and output to the measuring code; what that
 * finds must agree with response() or deviceImpedance() of the same object. The cases go from
 * filters, delays and polynomial curves to devices behind a series resistor, open and short
 * circuits, and noise. Where a filter is measured, only the tail of the run counts, once its
 * transient has died away.
 */
#include "tools/virtual-generator/SimulatedDut.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "measure/Distortion.h"
#include "measure/Impedance.h"
#include "measure/StepAnalysis.h"

namespace {

// Buffers are sized from it, so Rate samples are one second. Half of it, 24000 Hz, is already
// refused as a filter frequency below.
constexpr unsigned Rate = 48000;

// std::arg gives an angle within half a turn either way, so a difference of two such angles has to
// go through wrapDegrees before it is compared with zero.
double degrees(std::complex<double> h) {
  return std::arg(h) * 180.0 / std::numbers::pi;
}
// Takes an amplitude ratio, hence 20 and not 10; a ratio of zero would give minus infinity.
double decibels(std::complex<double> h) {
  return 20.0 * std::log10(std::abs(h));
}

// One point of a response curve. The phase may be written outside plus or minus 180 degrees,
// because the test compares it modulo a full turn.
struct CurveCase {
  std::string description;
  double hz;
  double gainDb;
  double phaseDeg;
};

// Points every such filter must pass through, whatever its bilinear warping elsewhere.
const std::vector<CurveCase> CurveCases = {
    {"lowpass:1000", 1000, -3.0103, -90},
    {"lowpass:1000", 20, 0.0, -1.6185},
    {"highpass:1000", 1000, -3.0103, 90},
    {"bandpass:1000", 1000, 0.0, 0.0},
    {"bandpass:2000:5", 2000, 0.0, 0.0},
    {"lowpass:1000:2", 1000, 20.0 * std::log10(2.0), -90},
    {"gain:-6", 5000, -6.0, 0.0},
    {"gain:3.5", 50, 3.5, 0.0},
    // 48 samples at 48 kHz: a quarter turn at 250 Hz.
    {"delay:1", 250, 0.0, -90},
    {"lowpass:1000,gain:-6", 1000, -9.0103, -90},
    {"highpass:1000,delay:1", 1000, -3.0103, 90 - 360 * 1000.0 / 1000},
};

// Asks response() alone; no samples are run. The lowpass at 20 Hz is held to the sampled filter's
// phase of -1.6185 degrees: the analog filter's -1.6208 would miss the tolerance of 1e-3.
TEST(SimulatedDut, ExactResponseAtKnownPoints) {
  for (const auto& c : CurveCases) {
    SCOPED_TRACE(c.description + " at " + std::to_string(c.hz));
    auto parsed = SimulatedDut::parse(c.description, Rate);
    ASSERT_TRUE(parsed.ok()) << parsed.problem();
    const auto h = parsed->response(c.hz);
    EXPECT_NEAR(decibels(h), c.gainDb, 1e-3);
    // The difference is wrapped, not the two angles: highpass with delay is expected at 90 - 360 =
    // -270 and std::arg gives 90, so the difference of 360 becomes 0.
    EXPECT_NEAR(wrapDegrees(degrees(h) - c.phaseDeg), 0.0, 1e-3);
  }
}

// Ties the two faces of the device together: process() on samples and response() on paper. A
// change to one of them without the other fails here.
TEST(SimulatedDut, WhatItDoesToASineIsItsResponse) {
  for (const std::string description :
       {"lowpass:1000", "highpass:300:0.5", "bandpass:5000:2", "lowpass:1000,delay:0.25,gain:-3"}) {
    for (const double hz : {20.0, 440.0, 3000.0, 19000.0}) {
      SCOPED_TRACE(description + " at " + std::to_string(hz));
      auto dut = SimulatedDut::parse(description, Rate).value();
      std::vector<float> input(Rate);
      for (std::size_t n = 0; n < input.size(); ++n) {
        input[n] = static_cast<float>(0.5 * std::cos(2 * std::numbers::pi * hz * n / Rate));
      }
      // process() overwrites its buffer, so the input is kept apart to serve as the reference.
      std::vector<float> output = input;
      dut.process(output);
      // The last half second, after the filter's transient.
      const std::span<const float> in = std::span(input).last(Rate / 2);
      const std::span<const float> out = std::span(output).last(Rate / 2);
      // The input stands as the left reference, so gain and phase come out as output relative to
      // input. Both spans cover the same samples; shifting one would show up as phase.
      const StepAnalysis step = analyseStep(in, out, ReferenceInput::Left, hz, Rate);
      // The verdict is asserted before gainDb and phaseDeg are dereferenced below, as they are
      // optional values.
      ASSERT_EQ(step.verdict, StepVerdict::Measured);
      const auto h = dut.response(hz);
      EXPECT_NEAR(*step.gainDb, decibels(h), 0.01);
      EXPECT_NEAR(wrapDegrees(*step.phaseDeg - degrees(h)), 0.0, 0.05);
    }
  }
}

// curve:A2:A3 bends x = A cos into a fundamental of A + 3 A3 A^3 / 4, a second of A2 A^2 / 2 and a
// third of A3 A^3 / 4; a filter after it shapes those by its response at f, 2f and 3f.
TEST(SimulatedDut, ACurveMakesTheHarmonicsOfItsPolynomial) {
  // With these numbers the fundamental is 0.500375, the second harmonic 0.0025 and the third
  // 0.000125, so without the filter they lie at about -46.0 and -72.1 dB relative to the
  // fundamental.
  constexpr double A2 = 0.02;
  constexpr double A3 = 0.004;
  constexpr double Peak = 0.5;
  constexpr double Hz = 997.0;
  for (const std::string description : {"curve:0.02:0.004", "curve:0.02:0.004,lowpass:3000"}) {
    SCOPED_TRACE(description);
    auto dut = SimulatedDut::parse(description, Rate).value();
    std::vector<float> samples(Rate);
    for (std::size_t n = 0; n < samples.size(); ++n) {
      samples[n] = static_cast<float>(Peak * std::cos(2 * std::numbers::pi * Hz * n / Rate));
    }
    dut.process(samples);
    const std::span<const float> out = std::span<const float>(samples).last(Rate / 2);
    // No reference is given, so the distortion is read from the device side of the result.
    const auto distortion = analyseDistortion(out, {}, ReferenceInput::None, Hz, Rate);
    ASSERT_TRUE(distortion);
    // response() covers the linear part of the chain, so the curve's own amplitudes are multiplied
    // in by hand. This works because the filter follows the curve; ahead of it, the filter would
    // change the peak that the curve bends.
    const double fundamental = std::abs(dut.response(Hz)) * (Peak + 0.75 * A3 * std::pow(Peak, 3));
    const double second = std::abs(dut.response(2 * Hz)) * 0.5 * A2 * Peak * Peak;
    const double third = std::abs(dut.response(3 * Hz)) * 0.25 * A3 * std::pow(Peak, 3);
    const auto& harmonics = distortion->device.harmonics;
    // The list starts at the second harmonic: index 0 is 2f and index 1 is 3f. at() throws if the
    // list is too short, and the values are checked before they are dereferenced.
    ASSERT_TRUE(harmonics.at(0).dbc && harmonics.at(1).dbc);
    EXPECT_NEAR(*harmonics[0].dbc, 20 * std::log10(second / fundamental), 0.05);
    EXPECT_NEAR(*harmonics[1].dbc, 20 * std::log10(third / fundamental), 0.05);
    // A cubic makes nothing above the third harmonic, so a higher count would mean that noise or
    // leakage was taken for a harmonic.
    EXPECT_EQ(distortion->device.counted, 2u);
  }
}

// Covers missing, surplus, non-numeric and out-of-range arguments, an unknown name and an empty
// element between two commas. The 24000 Hz case sits exactly at Rate / 2, so that limit itself is
// excluded.
TEST(SimulatedDut, RefusesWhatIsNoDevice) {
  for (const std::string description :
       {"", "lowpass", "lowpass:0", "lowpass:24000", "lowpass:1000:0", "lowpass:1k", "notch:1000",
        "gain", "gain:x", "delay:-1", "delay:5000", "lowpass:1000,,gain:1", "curve", "curve:1:2:3",
        "curve:x"}) {
    SCOPED_TRACE(description);
    const auto parsed = SimulatedDut::parse(description, Rate);
    ASSERT_FALSE(parsed.ok());
    EXPECT_FALSE(parsed.problem().empty());
  }
}

}  // namespace

namespace {

// Must equal the first number of Speaker and of "resistor:10:8", since the expected divider is
// worked out from it.
constexpr double SeriesOhms = 10.0;
// Series resistor, then the driver's Re, Le, fs, Qms and Qes. Le is written in millihenries here,
// while the Loudspeaker struct takes henries.
const std::string Speaker = "speaker:10:6.4:0.5:40:5:0.4";

// A cosine of peak 0.5 that starts at its crest, the same on each call, so a second call can stand
// in for a kept copy.
std::vector<float> sine(double hz, std::size_t frames) {
  std::vector<float> samples(frames);
  for (std::size_t n = 0; n < samples.size(); ++n) {
    samples[n] = static_cast<float>(0.5 * std::cos(2 * std::numbers::pi * hz * n / Rate));
  }
  return samples;
}

// What comes out across the device is the exact divider of its impedance and the resistor.
TEST(SimulatedDut, ADeviceBehindTheResistorIsItsExactDivider) {
  for (const std::string& description : {Speaker, std::string("resistor:10:8")}) {
    auto dut = SimulatedDut::parse(description, Rate).value();
    for (const double hz : {10.0, 40.0, 200.0, 1000.0, 20000.0}) {
      SCOPED_TRACE(description + " at " + std::to_string(hz));
      const auto z = dut.deviceImpedance(hz);
      ASSERT_TRUE(z);
      // Both calls take the same hz, so deviceImpedance() has to give the impedance the filter's
      // samples see there, any frequency warping included; otherwise 1e-9 could not hold at 20
      // kHz.
      const std::complex<double> expected = *z / (SeriesOhms + *z);
      EXPECT_LT(std::abs(dut.response(hz) - expected), 1e-9);
    }
  }
  EXPECT_NEAR(std::abs(*SimulatedDut::parse("resistor:10:8", Rate)->deviceImpedance(1000) - 8.0),
              0.0, 1e-12);
  // The loudspeaker's impedance at its resonance: Re + Res, and the coil's reactance.
  const auto atResonance = SimulatedDut::parse(Speaker, Rate)->deviceImpedance(40.0);
  // The coil adds about 0.126 ohms at right angles to 86.4, which raises the magnitude by only
  // 0.0001 ohms, well inside the tolerance.
  EXPECT_NEAR(std::abs(*atResonance), 86.4, 1e-3);
}

// The device's voltage, measured through the resistor as tivolanctl does, is that impedance.
TEST(SimulatedDut, TheSpeakersSamplesCarryItsImpedance) {
  for (const double hz : {20.0, 40.0, 300.0, 3000.0, 20000.0}) {
    SCOPED_TRACE(hz);
    auto dut = SimulatedDut::parse(Speaker, Rate).value();
    // Two seconds: the resonance's transient (Q 5 at 40 Hz) has died away in the second.
    const std::vector<float> input = sine(hz, 2 * Rate);
    std::vector<float> output = input;
    dut.process(output);
    const auto frames = static_cast<std::size_t>(Rate / 2);
    // The divider h = Z / (R + Z) turns round to Z = R h / (1 - h): for 8 ohms behind 10, h is
    // 0.444 and 10 x 0.444 / 0.556 gives 8 again. The same resistor value has to be used on both
    // sides.
    const Impedance z =
        analyseImpedance(std::span(input).last(frames), std::span(output).last(frames),
                         ReferenceInput::Left, hz, Rate, SeriesOhms);
    ASSERT_EQ(z.verdict, ImpedanceVerdict::Measured);
    const auto exact = *dut.deviceImpedance(hz);
    // The tolerance is relative, as the impedance runs from a few ohms to 86.4; at resonance it
    // allows 0.0086 ohms.
    EXPECT_NEAR(*z.ohms, std::abs(exact), 1e-4 * std::abs(exact));
    EXPECT_NEAR(*z.degrees, degrees(exact), 0.01);
  }
}

// The two limits of the divider. For an infinite Z the quotient Z / (R + Z) is not a number, so an
// open device's response of 1 cannot come from that formula.
TEST(SimulatedDut, OpenAndShortAreNothingAndAWire) {
  auto open = SimulatedDut::parse("open", Rate).value();
  auto shorted = SimulatedDut::parse("short", Rate).value();
  EXPECT_EQ(open.response(1000), std::complex<double>(1.0));
  EXPECT_EQ(shorted.response(1000), std::complex<double>(0.0));
  EXPECT_TRUE(std::isinf(std::abs(*open.deviceImpedance(1000))));
  EXPECT_EQ(std::abs(*shorted.deviceImpedance(1000)), 0.0);
  const std::vector<float> input = sine(1000, 480);
  std::vector<float> through = input;
  open.process(through);
  // Compared for equality, not nearness: an open device must hand each sample on bit for bit.
  EXPECT_EQ(through, input);
  // Runs on the buffer that open left unchanged, so the zeros are the short's own doing.
  shorted.process(through);
  EXPECT_EQ(through, std::vector<float>(input.size(), 0.0f));
  // A chain with no device behind a resistor has no impedance to report and gives an empty value.
  EXPECT_FALSE(SimulatedDut::parse("lowpass:1000", Rate)->deviceImpedance(1000));
}

TEST(SimulatedDut, NoiseHasItsLevelAndTheSameSamplesEveryRun) {
  auto first = SimulatedDut::parse("short,noise:-80", Rate).value();
  auto second = SimulatedDut::parse("short,noise:-80", Rate).value();
  // The short silences this constant 0.25, so what is left is the noise alone. The order in the
  // description matters: noise placed before the short would be silenced too.
  std::vector<float> a(10 * Rate, 0.25f);
  std::vector<float> b = a;
  first.process(a);
  second.process(b);
  // Two devices parsed separately must give identical samples, so the noise may not depend on time
  // or on state shared between devices.
  EXPECT_EQ(a, b);
  double sum = 0.0;
  double power = 0.0;
  for (const float x : a) {
    sum += x;
    // The cast comes before the product, so the square is formed in double precision and not
    // rounded to float first.
    power += static_cast<double>(x) * x;
  }
  const double rms = std::sqrt(power / static_cast<double>(a.size()));
  // A sine at -80 dBFS has an RMS of 1e-4 / sqrt 2; 480000 samples hold it within a percent.
  EXPECT_NEAR(rms, 1e-4 / std::numbers::sqrt2, 0.01 * 1e-4 / std::numbers::sqrt2);
  // For independent samples the mean of 480000 scatters by about 1e-7, so this bound leaves a
  // factor of ten.
  EXPECT_NEAR(sum / static_cast<double>(a.size()), 0.0, 1e-6);
  // Noise adds; the chain's response stays its linear part.
  EXPECT_EQ(SimulatedDut::parse("noise:-80", Rate)->response(1000), std::complex<double>(1.0));
  // Added, not substituted: the signal goes through beneath it.
  auto loud = SimulatedDut::parse("noise:-80", Rate).value();
  std::vector<float> tone = sine(1000, Rate);
  loud.process(tone);
  const StepAnalysis step = analyseStep(sine(1000, Rate), tone, ReferenceInput::Left, 1000, Rate);
  EXPECT_NEAR(*step.gainDb, 0.0, 1e-3);
}

// The speaker cases each spoil one field of the valid description: one value missing, a zero
// resistance or Q, a negative inductance, a resonance at Rate / 2. A noise level above full scale
// is refused as well.
TEST(SimulatedDut, RefusesWhatIsNoDeviceBehindAResistor) {
  for (const std::string description :
       {"speaker:10:6.4:0.5:40:5", "speaker:0:6.4:0.5:40:5:0.4", "speaker:10:0:0.5:40:5:0.4",
        "speaker:10:6.4:-1:40:5:0.4", "speaker:10:6.4:0.5:24000:5:0.4",
        "speaker:10:6.4:0.5:40:0:0.4", "speaker:10:6.4:0.5:40:5:0", "resistor:10", "resistor:0:8",
        "resistor:10:-1", "open:1", "short:0", "noise", "noise:3", "noise:x"}) {
    SCOPED_TRACE(description);
    const auto parsed = SimulatedDut::parse(description, Rate);
    ASSERT_FALSE(parsed.ok());
    EXPECT_FALSE(parsed.problem().empty());
  }
}

}  // namespace

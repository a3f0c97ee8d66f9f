#include "tools/virtual-generator/SimulatedDut.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "measure/Distortion.h"
#include "measure/StepAnalysis.h"

namespace {

constexpr unsigned Rate = 48000;

double degrees(std::complex<double> h) {
  return std::arg(h) * 180.0 / std::numbers::pi;
}
double decibels(std::complex<double> h) {
  return 20.0 * std::log10(std::abs(h));
}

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

TEST(SimulatedDut, ExactResponseAtKnownPoints) {
  for (const auto& c : CurveCases) {
    SCOPED_TRACE(c.description + " at " + std::to_string(c.hz));
    auto parsed = SimulatedDut::parse(c.description, Rate);
    ASSERT_TRUE(parsed.ok()) << parsed.problem();
    const auto h = parsed->response(c.hz);
    EXPECT_NEAR(decibels(h), c.gainDb, 1e-3);
    EXPECT_NEAR(wrapDegrees(degrees(h) - c.phaseDeg), 0.0, 1e-3);
  }
}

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
      std::vector<float> output = input;
      dut.process(output);
      // The last half second, after the filter's transient.
      const std::span<const float> in = std::span(input).last(Rate / 2);
      const std::span<const float> out = std::span(output).last(Rate / 2);
      const StepAnalysis step = analyseStep(in, out, ReferenceInput::Left, hz, Rate);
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
    const auto distortion = analyseDistortion(out, {}, ReferenceInput::None, Hz, Rate);
    ASSERT_TRUE(distortion);
    const double fundamental = std::abs(dut.response(Hz)) * (Peak + 0.75 * A3 * std::pow(Peak, 3));
    const double second = std::abs(dut.response(2 * Hz)) * 0.5 * A2 * Peak * Peak;
    const double third = std::abs(dut.response(3 * Hz)) * 0.25 * A3 * std::pow(Peak, 3);
    const auto& harmonics = distortion->device.harmonics;
    ASSERT_TRUE(harmonics.at(0).dbc && harmonics.at(1).dbc);
    EXPECT_NEAR(*harmonics[0].dbc, 20 * std::log10(second / fundamental), 0.05);
    EXPECT_NEAR(*harmonics[1].dbc, 20 * std::log10(third / fundamental), 0.05);
    EXPECT_EQ(distortion->device.counted, 2u);
  }
}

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

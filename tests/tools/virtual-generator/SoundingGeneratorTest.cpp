/*
 * Renders two generator channels into interleaved stereo blocks and measures what is on each side.
 * Channel states are built with the protocol's own encoders, one block is rendered and split into
 * left and right, and the step analysis reads level and phase at a given frequency. Without a
 * device each generator sounds on its own side; with one, the driven generator is the left
 * reference and the device's output is on the right. The sound carries on from block to block, so
 * a first block can be spent on the filter's transient.
 */
#include "tools/virtual-generator/SoundingGenerator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "measure/StepAnalysis.h"
#include "protocol/DdsWords.h"
#include "protocol/ReportLayout.h"

namespace {

constexpr unsigned Rate = 48000;

ChannelState sine(double hz) {
  return channelFor(EnableByteFor(true), cwSine, FreqToMilliHz(hz));
}
// Still has a waveform and a frequency; the enable byte alone makes it silent.
ChannelState stopped() {
  return channelFor(EnableByteFor(false), cwSine, FreqToMilliHz(1000));
}

struct Sides {
  std::vector<float> left;
  std::vector<float> right;
};

// Left samples are at even and right samples at odd positions, so the buffer needs two floats per
// frame.
Sides play(SoundingGenerator& sound, const ChannelStates& states, std::size_t frames) {
  std::vector<float> interleaved(2 * frames);
  sound.render(states, interleaved);
  Sides sides;
  for (std::size_t i = 0; i < frames; ++i) {
    sides.left.push_back(interleaved[2 * i]);
    sides.right.push_back(interleaved[2 * i + 1]);
  }
  return sides;
}

// The samples fill both places, but with ReferenceInput::None just the device level is read.
double levelAt(const std::vector<float>& samples, double hz) {
  return analyseStep(samples, samples, ReferenceInput::None, hz, Rate).dutDbfs;
}

TEST(SoundingGenerator, EachGeneratorOnItsOwnSide) {
  SoundingGenerator sound(Rate, std::nullopt, 1);
  const Sides sides = play(sound, {sine(440), sine(3000)}, Rate / 10);
  const double outputDbfs = 20 * std::log10(OutputFullScale);
  // The sound comes out 0.004 percent below the frequency asked for, so 440 Hz is looked for at
  // 439.9824 Hz.
  EXPECT_NEAR(levelAt(sides.left, 440 * 0.99996), outputDbfs, 0.05);
  EXPECT_LT(levelAt(sides.left, 3000 * 0.99996), -80);
  EXPECT_NEAR(levelAt(sides.right, 3000 * 0.99996), outputDbfs, 0.05);
  EXPECT_LT(levelAt(sides.right, 440 * 0.99996), -80);
}

// dutGen counts from 1, so 1 drives the device from states[0] and 2 from states[1].
struct WiringCase {
  std::string name;
  int dutGen;
  ChannelStates states;
  double drivenHz;
};

// With a device, the driven generator is on both sides and the other one is heard nowhere.
const std::vector<WiringCase> WiringCases = {
    {"GeneratorOneDriven", 1, {sine(1000), sine(5000)}, 1000},
    {"GeneratorTwoDriven", 2, {sine(5000), sine(1000)}, 1000},
    {"TheOtherStopped", 1, {sine(1000), stopped()}, 1000},
};

TEST(SoundingGenerator, BenchWiringDrivesTheDeviceFromOneGenerator) {
  for (const auto& c : WiringCases) {
    SCOPED_TRACE(c.name);
    auto dut = SimulatedDut::parse("lowpass:1000", Rate).value();
    // Has to be taken before the device is moved into the generator below.
    const auto expected = dut.response(999.96);
    SoundingGenerator sound(Rate, std::move(dut), c.dutGen);
    play(sound, c.states, Rate);  // past the filter's transient
    const Sides sides = play(sound, c.states, Rate / 10);
    // Works out the frequency really played from the truncated tuning word. The cast comes first,
    // so the scaling is done in floating point and keeps the fraction.
    const double hz =
        static_cast<double>(FreqToTuningWordTrunc(c.drivenHz)) * DdsClockHz / TuningWordScale;
    const StepAnalysis step = analyseStep(sides.left, sides.right, ReferenceInput::Left, hz, Rate);
    ASSERT_EQ(step.verdict, StepVerdict::Measured);
    EXPECT_NEAR(*step.referenceDbfs, 20 * std::log10(OutputFullScale), 0.01);
    EXPECT_NEAR(*step.gainDb, 20 * std::log10(std::abs(expected)), 0.01);
    EXPECT_NEAR(*step.phaseDeg, std::arg(expected) * 180 / std::numbers::pi, 0.1);
    EXPECT_LT(levelAt(sides.left, 5000 * 0.99996), -80);
  }
}

}  // namespace

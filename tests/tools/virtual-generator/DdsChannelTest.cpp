#include "tools/virtual-generator/DdsChannel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "measure/StepAnalysis.h"
#include "protocol/DdsWords.h"
#include "protocol/GenState.h"
#include "protocol/ReportLayout.h"

namespace {

constexpr unsigned Rate = 48000;
constexpr double FullScale = 0.5;

struct WaveCase {
  std::string name;
  ChannelState state;
  double rms;  // over whole periods
  double peak;
  double soundsHz;  // the frequency it sounds at; 0 when silent
};

double synthesized(double hz) {
  return static_cast<double>(FreqToTuningWordTrunc(hz)) * DdsClockHz / TuningWordScale;
}

ChannelState channel(bool running, std::uint16_t ctrlWord, double hz) {
  return channelFor(EnableByteFor(running), ctrlWord, FreqToMilliHz(hz));
}

const std::vector<WaveCase> WaveCases = {
    {"SineAtOneKilohertz", channel(true, cwSine, 1000), FullScale / std::numbers::sqrt2, FullScale,
     synthesized(1000)},
    {"SineAtTwentyHertz", channel(true, cwSine, 20), FullScale / std::numbers::sqrt2, FullScale,
     synthesized(20)},
    {"TriangleAtFiveHundredHertz", channel(true, cwTriangle, 500), FullScale / std::sqrt(3.0),
     FullScale, synthesized(500)},
    {"SquareAtOneKilohertz", channel(true, cwSquare, 1000), FullScale, FullScale,
     synthesized(1000)},
    // OPBITEN without DIV2: the MSB halved, a square at half the frequency.
    {"SquareOfTheHalvedMsb", channel(true, cwSine | 0x0020, 1000), FullScale, FullScale,
     synthesized(1000) / 2},
    {"StoppedIsSilent", channel(false, cwSine, 1000), 0.0, 0.0, 0.0},
    // The DAC powered down by the control word.
    {"SleepingDacIsSilent", channel(true, cwSine | 0x0040, 1000), 0.0, 0.0, 0.0},
};

TEST(DdsChannel, WaveformLevelAndFrequencyFollowTheChannel) {
  for (const auto& c : WaveCases) {
    SCOPED_TRACE(c.name);
    DdsChannel dds(Rate, FullScale);
    std::vector<float> samples(Rate);  // one second: whole periods of every case
    dds.render(c.state, samples);
    double sumSquares = 0.0;
    double peak = 0.0;
    for (const float s : samples) {
      sumSquares += static_cast<double>(s) * s;
      peak = std::max(peak, std::abs(static_cast<double>(s)));
    }
    EXPECT_NEAR(std::sqrt(sumSquares / samples.size()), c.rms, 0.002);
    EXPECT_NEAR(peak, c.peak, 0.002);
    if (c.soundsHz > 0 && c.state.ctrlWord == cwSine) {
      // Our own analysis finds the synthesized frequency, not the typed one.
      const StepAnalysis step =
          analyseStep(samples, samples, ReferenceInput::None, c.soundsHz, Rate);
      ASSERT_TRUE(step.measuredHz);
      EXPECT_NEAR(*step.measuredHz, c.soundsHz, 1e-6 * c.soundsHz);
    } else if (c.soundsHz > 0) {
      // Rising zero crossings count the periods in the second.
      int rising = 0;
      for (std::size_t n = 1; n < samples.size(); ++n) {
        rising += samples[n - 1] < 0 && samples[n] >= 0;
      }
      EXPECT_NEAR(rising, c.soundsHz, 1.0);
    }
  }
}

TEST(DdsChannel, RunsOnAcrossCallsAndChanges) {
  // Rendered in pieces or at once, the accumulator makes the same sound.
  const ChannelState state = channel(true, cwSine, 1234.5);
  DdsChannel whole(Rate, FullScale);
  DdsChannel pieces(Rate, FullScale);
  std::vector<float> once(4800);
  whole.render(state, once);
  std::vector<float> inPieces(4800);
  for (std::size_t at = 0; at < inPieces.size(); at += 480) {
    pieces.render(state, std::span(inPieces).subspan(at, 480));
  }
  EXPECT_EQ(once, inPieces);
  // A new frequency starts where the old one left off: no jump at the change.
  std::vector<float> next(2);
  whole.render(channel(true, cwSine, 2000), next);
  EXPECT_LT(std::abs(next[0] - once.back()), 2.0 * std::numbers::pi * 2000 / Rate * FullScale);
}

TEST(DdsChannel, TuningWordComesFromTheFreq0Words) {
  for (const double hz : {0.1, 20.0, 999.961, 12345.678, 4294967.295}) {
    SCOPED_TRACE(hz);
    EXPECT_EQ(tuningWordOf(channel(true, cwSine, hz)), FreqToTuningWordTrunc(hz));
  }
}

}  // namespace

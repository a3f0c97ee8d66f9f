// The WASAPI backend on the system's own endpoints, under Wine: its silent input (Wine's ALSA
// driver over ALSA's null device) chosen by name or id, its mix format listed, another rate
// converted, and more channels than it mixes refused in words.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "audio/CaptureBackend.h"
#include "tests/audio/SilentInput.h"

namespace {

constexpr unsigned RateHz = 48000;

// The silent input as listed, or nothing where the system has none.
std::optional<audio::CaptureInput> listedSilentInput() {
  const std::string name = silentInput();
  if (name.empty()) {
    return std::nullopt;
  }
  for (const audio::CaptureInput& input : audio::makeSystemCaptureBackend()->listInputs()) {
    if (input.description == name) {
      return input;
    }
  }
  return std::nullopt;
}

// One block read from the stream `format` opens, or the problem.
std::string readOneBlock(const audio::CaptureFormat& format) {
  auto opened = audio::makeSystemCaptureBackend()->open(format);
  if (!opened) {
    return opened.problem().message;
  }
  std::vector<float> block(format.rateHz / 100 * format.channels, 1.0f);
  const auto read = opened.value()->read(block);
  if (!read) {
    return read.problem().message;
  }
  const bool silent =
      std::all_of(block.begin(), block.end(), [](float sample) { return sample == 0.0f; });
  return silent ? "" : "the silent input gave sound";
}

TEST(WasapiCapture, ListsAnEndpointWithItsIdAndMixFormat) {
  const auto input = listedSilentInput();
  if (!input) {
    GTEST_SKIP() << "this system has no endpoint known to be silent";
  }
  EXPECT_EQ(input->device.rfind("{0.0.1.", 0), 0u) << input->device;  // a capture endpoint's id
  EXPECT_GT(input->rateHz, 0u);
  EXPECT_GE(input->channels, 2u);
}

TEST(WasapiCapture, OpensAnEndpointByNameOrByIdAtItsRateOrAnother) {
  const auto input = listedSilentInput();
  if (!input) {
    GTEST_SKIP() << "this system has no endpoint known to be silent";
  }
  EXPECT_EQ(readOneBlock({input->description, input->rateHz, 2}), "");
  EXPECT_EQ(readOneBlock({input->device, input->rateHz, 2}), "");
  // Another rate than the mix format's: the audio engine converts.
  const unsigned other = input->rateHz == RateHz ? 44100 : RateHz;
  EXPECT_EQ(readOneBlock({input->device, other, 2}), "");
}

TEST(WasapiCapture, RefusesMoreChannelsThanTheEndpointMixesInWords) {
  const auto input = listedSilentInput();
  if (!input) {
    GTEST_SKIP() << "this system has no endpoint known to be silent";
  }
  const unsigned wanted = input->channels + 1;
  const std::string problem = readOneBlock({input->device, input->rateHz, wanted});
  EXPECT_NE(problem.find("\"" + input->description + "\" cannot be used: it gives " +
                         std::to_string(input->channels) + " channels, and the measurement needs " +
                         std::to_string(wanted)),
            std::string::npos)
      << problem;
}

}  // namespace

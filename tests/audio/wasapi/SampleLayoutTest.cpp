/*
 * Checks how raw capture bytes become float samples, and how many bytes one frame of them takes.
 * Each row of a table pairs a little-endian buffer with the floats expected from it; one test puts
 * the rows through convertFrames and compares sample by sample, and another checks frameBytes
 * alone. A frame in the buffer has a sample for every channel of the layout, while the output has
 * only the channels kept.
 */
#include "audio/wasapi/SampleLayout.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using audio::wasapi::SampleKind;
using audio::wasapi::SampleLayout;

std::vector<std::uint8_t> floatBytes(std::initializer_list<float> values) {
  std::vector<std::uint8_t> bytes;
  for (const float value : values) {
    std::uint8_t raw[4];
    std::memcpy(raw, &value, sizeof raw);
    bytes.insert(bytes.end(), raw, raw + 4);
  }
  return bytes;
}

struct ConversionCase {
  std::string name;
  SampleLayout layout;
  // Channels taken from the front of each frame, also the divisor that turns the expected samples
  // into frames.
  unsigned kept;
  std::vector<std::uint8_t> raw;
  std::vector<float> expected;
};

// Full scale is the container's: -1 at its lowest value, just under 1 at its highest.
const std::vector<ConversionCase> Cases = {
    {"int16 extremes and zero",
     {SampleKind::Integer, 2, 2, 48000},
     2,
     {0x00, 0x80, 0xff, 0x7f, 0x00, 0x00, 0x00, 0x40},
     {-1.0f, 32767.0f / 32768.0f, 0.0f, 0.5f}},
    {"int16 negative half and the smallest step",
     {SampleKind::Integer, 2, 2, 48000},
     2,
     {0x00, 0xc0, 0x01, 0x00},
     {-0.5f, 1.0f / 32768.0f}},
    {"int24 packed: three bytes a sample",
     {SampleKind::Integer, 3, 2, 48000},
     2,
     {0x00, 0x00, 0x80, 0xff, 0xff, 0x7f, 0x00, 0x00, 0x40, 0x00, 0x00, 0xc0},
     {-1.0f, 8388607.0f / 8388608.0f, 0.5f, -0.5f}},
    {"int32, and 24 valid bits at the top of 32",
     {SampleKind::Integer, 4, 2, 48000},
     2,
     {0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x40, 0x00, 0x01, 0x00, 0x00, 0x00, 0xff, 0xff,
      0xff},
     {-1.0f, 0.5f, 256.0f / 2147483648.0f, -256.0f / 2147483648.0f}},
    {"float32 taken as it is, beyond full scale too",
     {SampleKind::Float, 4, 2, 44100},
     2,
     floatBytes({0.25f, -0.75f, 1.5f, -1.0f}),
     {0.25f, -0.75f, 1.5f, -1.0f}},
    {"the first two of four channels",
     {SampleKind::Integer, 2, 4, 48000},
     2,
     {0x00, 0x40, 0x00, 0xc0, 0xff, 0x7f, 0x00, 0x80,  //
      0x00, 0x20, 0x00, 0xe0, 0x00, 0x00, 0x00, 0x00},
     {0.5f, -0.5f, 0.25f, -0.25f}},
    {"one channel kept of two floats",
     {SampleKind::Float, 4, 2, 48000},
     1,
     floatBytes({0.125f, 9.0f, -0.125f, 9.0f}),
     {0.125f, -0.125f}},
};

TEST(SampleLayout, ConvertsEachContainerToFloatsAtItsFullScale) {
  for (const ConversionCase& c : Cases) {
    SCOPED_TRACE(c.name);
    // No row expects 99, so a sample left unwritten fails the comparison.
    std::vector<float> out(c.expected.size(), 99.0f);
    // Checks the row itself: the four-channel row has 16 bytes at 8 a frame, and its 4 expected
    // samples at 2 kept also make 2 frames.
    ASSERT_EQ(c.raw.size(), c.layout.frameBytes() * (c.expected.size() / c.kept));
    audio::wasapi::convertFrames(c.raw, c.layout, c.kept, out);
    for (std::size_t i = 0; i < out.size(); ++i) {
      EXPECT_FLOAT_EQ(out[i], c.expected[i]) << "sample " << i;
    }
  }
}

TEST(SampleLayout, FrameBytesCountEveryChannelOfTheBuffer) {
  // 3 bytes times 6 channels: packed 24-bit samples are not padded to 4 bytes.
  EXPECT_EQ((SampleLayout{SampleKind::Integer, 3, 6, 48000}.frameBytes()), 18u);
  EXPECT_EQ((SampleLayout{SampleKind::Float, 4, 2, 48000}.frameBytes()), 8u);
}

}  // namespace

/*
 * Checks how Windows wave formats are read into a sample layout and how a format at another rate
 * is built from one. Two helpers fill in consistent format structures, and the table spoils single
 * fields where a refusal is wanted. The first test reads each table entry, and the second changes
 * the rate and reads one result back.
 */
#include "audio/wasapi/MixFormat.h"

// clang-format off
#include <ks.h>
#include <ksmedia.h>
// clang-format on

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using audio::wasapi::SampleKind;

// Returns the larger structure even for a plain format, so both kinds fit one table. Everything
// past the basic fields stays zero, cbSize included. Two channels of 16 bits give frames of 4
// bytes, and at 44100 Hz 176400 bytes per second.
WAVEFORMATEXTENSIBLE plain(WORD tag, WORD channels, DWORD rate, WORD bits) {
  WAVEFORMATEXTENSIBLE format{};
  format.Format.wFormatTag = tag;
  format.Format.nChannels = channels;
  format.Format.nSamplesPerSec = rate;
  format.Format.wBitsPerSample = bits;
  format.Format.nBlockAlign = static_cast<WORD>(channels * bits / 8);
  format.Format.nAvgBytesPerSec = rate * format.Format.nBlockAlign;
  return format;
}

// The container width and the valid bits are separate: 24 valid bits in a 32-bit container still
// take 4 bytes per sample. cbSize counts only the bytes beyond WAVEFORMATEX, 40 - 18 = 22.
WAVEFORMATEXTENSIBLE extensible(const GUID& sub, WORD channels, DWORD rate, WORD bits,
                                WORD validBits) {
  WAVEFORMATEXTENSIBLE format = plain(WAVE_FORMAT_EXTENSIBLE, channels, rate, bits);
  format.Format.cbSize = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
  format.Samples.wValidBitsPerSample = validBits;
  format.dwChannelMask = SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT;
  format.SubFormat = sub;
  return format;
}

// For a refused format, kind and containerBytes are not looked at.
struct LayoutCase {
  std::string name;
  WAVEFORMATEXTENSIBLE format;
  bool taken;
  SampleKind kind;
  unsigned containerBytes;
  std::string refusal;  // words in the problem, when not taken
};

std::vector<LayoutCase> cases() {
  // Keeps the extensible tag but announces 4 extra bytes instead of 22, too few to hold the
  // sub-format.
  auto shortExtensible = extensible(KSDATAFORMAT_SUBTYPE_PCM, 2, 48000, 16, 16);
  shortExtensible.Format.cbSize = 4;
  // Two 16-bit channels need 4 bytes per frame, so 6 contradicts the other fields.
  auto wrongAlign = plain(WAVE_FORMAT_PCM, 2, 48000, 16);
  wrongAlign.Format.nBlockAlign = 6;
  return {
      {"plain 16-bit integers",
       plain(WAVE_FORMAT_PCM, 2, 44100, 16),
       true,
       SampleKind::Integer,
       2,
       {}},
      {"plain 32-bit floats",
       plain(WAVE_FORMAT_IEEE_FLOAT, 2, 48000, 32),
       true,
       SampleKind::Float,
       4,
       {}},
      {"extensible floats (Windows' usual mix)",
       extensible(KSDATAFORMAT_SUBTYPE_IEEE_FLOAT, 2, 48000, 32, 32),
       true,
       SampleKind::Float,
       4,
       {}},
      {"extensible packed 24-bit integers",
       extensible(KSDATAFORMAT_SUBTYPE_PCM, 2, 96000, 24, 24),
       true,
       SampleKind::Integer,
       3,
       {}},
      {"extensible 24 valid bits in 32",
       extensible(KSDATAFORMAT_SUBTYPE_PCM, 8, 48000, 32, 24),
       true,
       SampleKind::Integer,
       4,
       {}},
      {"8-bit integers", plain(WAVE_FORMAT_PCM, 2, 8000, 8), false, {}, 0, "8-bit integer samples"},
      {"64-bit floats",
       extensible(KSDATAFORMAT_SUBTYPE_IEEE_FLOAT, 2, 48000, 64, 64),
       false,
       {},
       0,
       "64-bit floating-point samples"},
      {"a compressed tag", plain(0x0002, 2, 48000, 16), false, {}, 0, "format tag 0x0002"},
      {"an extensible format of another sub-format",
       extensible(KSDATAFORMAT_SUBTYPE_MULAW, 2, 8000, 16, 16),
       false,
       {},
       0,
       "neither integers nor floats"},
      {"an extensible format cut short", shortExtensible, false, {}, 0, "4 extra bytes"},
      {"frames that do not hold their samples", wrongAlign, false, {}, 0, "frames of 6 bytes"},
  };
}

TEST(MixFormat, ReadsTheFormatsTheMeasurementTakesAndNamesTheOthers) {
  for (const LayoutCase& c : cases()) {
    SCOPED_TRACE(c.name);
    // The sub-format lies behind Format in the same structure, so the argument must be the member
    // of the whole object. A copy of Format alone would cut the extension off.
    const auto layout = audio::wasapi::sampleLayoutOf(c.format.Format);
    if (!c.taken) {
      ASSERT_FALSE(layout);
      EXPECT_NE(layout.problem().find(c.refusal), std::string::npos) << layout.problem();
      continue;
    }
    ASSERT_TRUE(layout) << layout.problem();
    EXPECT_EQ(layout->kind, c.kind);
    EXPECT_EQ(layout->containerBytes, c.containerBytes);
    EXPECT_EQ(layout->channels, c.format.Format.nChannels);
    EXPECT_EQ(layout->rateHz, c.format.Format.nSamplesPerSec);
  }
}

TEST(MixFormat, AnotherRateKeepsTheSamplesAndChannels) {
  // Four channels in 32-bit containers make frames of 16 bytes. The new rate must leave that size
  // alone but raise the byte rate from 705600 to 768000, and the 24 valid bits must not grow to
  // the container's 32.
  const auto mix = extensible(KSDATAFORMAT_SUBTYPE_PCM, 4, 44100, 32, 24);
  const auto layout = audio::wasapi::sampleLayoutOf(mix.Format);
  ASSERT_TRUE(layout);
  const WAVEFORMATEXTENSIBLE wanted = audio::wasapi::formatAtRate(mix.Format, *layout, 48000);
  EXPECT_EQ(wanted.Format.wFormatTag, WAVE_FORMAT_EXTENSIBLE);
  EXPECT_EQ(wanted.Format.nSamplesPerSec, 48000u);
  EXPECT_EQ(wanted.Format.nAvgBytesPerSec, 48000u * 16u);
  EXPECT_EQ(wanted.Format.nChannels, 4);
  EXPECT_EQ(wanted.Format.nBlockAlign, 16);
  EXPECT_EQ(wanted.Samples.wValidBitsPerSample, 24);
  EXPECT_EQ(wanted.dwChannelMask, mix.dwChannelMask);
  EXPECT_TRUE(IsEqualGUID(wanted.SubFormat, KSDATAFORMAT_SUBTYPE_PCM));
  // Read back, it is the same layout at the new rate.
  const auto again = audio::wasapi::sampleLayoutOf(wanted.Format);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->rateHz, 48000u);
  EXPECT_EQ(again->containerBytes, 4u);

  // A plain float format becomes an extensible one of float samples.
  const auto floats = plain(WAVE_FORMAT_IEEE_FLOAT, 2, 44100, 32);
  const auto floatLayout = audio::wasapi::sampleLayoutOf(floats.Format);
  ASSERT_TRUE(floatLayout);
  // The source has a zero sub-format and zero valid bits, because plain() sets neither. Copying
  // the extension would therefore fail here: the float sub-format and the 32 valid bits have to be
  // derived from the samples themselves.
  const auto floatWanted = audio::wasapi::formatAtRate(floats.Format, *floatLayout, 96000);
  EXPECT_TRUE(IsEqualGUID(floatWanted.SubFormat, KSDATAFORMAT_SUBTYPE_IEEE_FLOAT));
  EXPECT_EQ(floatWanted.Samples.wValidBitsPerSample, 32);
  EXPECT_EQ(floatWanted.Format.nSamplesPerSec, 96000u);
}

}  // namespace

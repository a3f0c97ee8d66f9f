/*
 * Translates between the Windows wave format structures and the layout the sample conversion works
 * with. Reading reduces an extensible format to a plain tag first, then checks that the sizes
 * agree, then accepts or refuses the sample width for that tag. Writing goes the other way and
 * needs the layout from a successful read, because it takes the sub-format from the layout's kind.
 */
#include "audio/wasapi/MixFormat.h"

// clang-format off
#include <ks.h>
#include <ksmedia.h>
// clang-format on

#include <cstdio>
#include <cstring>

namespace audio::wasapi {
namespace {

std::string hex4(unsigned value) {
  char text[8];
  // The mask keeps four digits at most, so "0x", the digits and the zero take 7 of the 8 bytes; a
  // larger value shows its low 16 bits only.
  std::snprintf(text, sizeof text, "0x%04x", value & 0xffffu);
  return text;
}

std::string bits(unsigned count) {
  return std::to_string(count) + "-bit";
}

}  // namespace

base::Result<SampleLayout, std::string> sampleLayoutOf(const WAVEFORMATEX& format) {
  WORD tag = format.wFormatTag;
  if (tag == WAVE_FORMAT_EXTENSIBLE) {
    // The larger structure may be read only if the format says its extra 22 bytes follow; this
    // check must stay ahead of the cast.
    if (format.cbSize < sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX)) {
      return base::fail("an extensible format of " + std::to_string(format.cbSize) +
                        " extra bytes, too few for its sub-format");
    }
    const auto& extensible = reinterpret_cast<const WAVEFORMATEXTENSIBLE&>(format);
    if (IsEqualGUID(extensible.SubFormat, KSDATAFORMAT_SUBTYPE_PCM)) {
      tag = WAVE_FORMAT_PCM;
    } else if (IsEqualGUID(extensible.SubFormat, KSDATAFORMAT_SUBTYPE_IEEE_FLOAT)) {
      tag = WAVE_FORMAT_IEEE_FLOAT;
    } else {
      return base::fail(std::string("an extensible format whose samples are neither integers nor "
                                    "floats (sub-format ") +
                        hex4(extensible.SubFormat.Data1) + ")");
    }
  }
  SampleLayout layout;
  layout.channels = format.nChannels;
  layout.rateHz = format.nSamplesPerSec;
  layout.containerBytes = format.wBitsPerSample / 8u;
  // Later code steps through the buffer by frameBytes(), so it must equal the real frame size:
  // 24-bit stereo needs 3 * 2 = 6 bytes. A width of 20 bits is no whole number of bytes and is
  // refused.
  if (format.nChannels == 0 || format.wBitsPerSample % 8 != 0 ||
      format.nBlockAlign != layout.frameBytes()) {
    return base::fail(std::to_string(format.nChannels) + " channels of " +
                      bits(format.wBitsPerSample) + " samples in frames of " +
                      std::to_string(format.nBlockAlign) + " bytes, which do not agree");
  }
  if (tag == WAVE_FORMAT_PCM) {
    if (format.wBitsPerSample != 16 && format.wBitsPerSample != 24 && format.wBitsPerSample != 32) {
      return base::fail(bits(format.wBitsPerSample) +
                        " integer samples (the measurement reads 16, 24 and 32 bits)");
    }
    layout.kind = SampleKind::Integer;
    return layout;
  }
  if (tag == WAVE_FORMAT_IEEE_FLOAT) {
    if (format.wBitsPerSample != 32) {
      return base::fail(bits(format.wBitsPerSample) +
                        " floating-point samples (the measurement reads 32 bits)");
    }
    layout.kind = SampleKind::Float;
    return layout;
  }
  return base::fail("format tag " + hex4(tag) + ", neither integer nor floating-point samples");
}

WAVEFORMATEXTENSIBLE formatAtRate(const WAVEFORMATEX& mix, const SampleLayout& layout,
                                  unsigned rateHz) {
  WAVEFORMATEXTENSIBLE wanted{};
  wanted.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
  wanted.Format.nChannels = mix.nChannels;
  wanted.Format.nSamplesPerSec = rateHz;
  wanted.Format.wBitsPerSample = mix.wBitsPerSample;
  wanted.Format.nBlockAlign = mix.nBlockAlign;
  // Must agree with the new rate, not the mix's: 44100 Hz with 8-byte frames is 352800 bytes a
  // second.
  wanted.Format.nAvgBytesPerSec = rateHz * mix.nBlockAlign;
  wanted.Format.cbSize = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
  wanted.Samples.wValidBitsPerSample = mix.wBitsPerSample;
  wanted.dwChannelMask = 0;
  // A plain format has no valid-bits field or channel mask, so the defaults above stand; an
  // extensible one keeps its own, such as 24 valid bits in 32.
  if (mix.wFormatTag == WAVE_FORMAT_EXTENSIBLE) {
    const auto& extensible = reinterpret_cast<const WAVEFORMATEXTENSIBLE&>(mix);
    wanted.Samples.wValidBitsPerSample = extensible.Samples.wValidBitsPerSample;
    wanted.dwChannelMask = extensible.dwChannelMask;
  }
  wanted.SubFormat =
      layout.kind == SampleKind::Float ? KSDATAFORMAT_SUBTYPE_IEEE_FLOAT : KSDATAFORMAT_SUBTYPE_PCM;
  return wanted;
}

}  // namespace audio::wasapi

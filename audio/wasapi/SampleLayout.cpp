#include "audio/wasapi/SampleLayout.h"

#include <cstring>

namespace audio::wasapi {
namespace {

// The container's bytes as a signed integer, its top byte's sign kept.
float integerSample(const std::uint8_t* at, unsigned bytes) {
  std::uint32_t bits = 0;
  for (unsigned i = 0; i < bytes; ++i) {
    bits |= std::uint32_t{at[i]} << (8 * (4 - bytes + i));
  }
  // Shifted to the top of 32 bits, every width has the same full scale.
  constexpr double FullScale = 2147483648.0;
  return static_cast<float>(static_cast<std::int32_t>(bits) / FullScale);
}

}  // namespace

void convertFrames(std::span<const std::uint8_t> raw, const SampleLayout& layout,
                   unsigned keptChannels, std::span<float> out) {
  const std::size_t frames = out.size() / keptChannels;
  for (std::size_t frame = 0; frame < frames; ++frame) {
    const std::uint8_t* at = raw.data() + frame * layout.frameBytes();
    for (unsigned channel = 0; channel < keptChannels; ++channel) {
      const std::uint8_t* sample = at + std::size_t{channel} * layout.containerBytes;
      float value = 0.0f;
      if (layout.kind == SampleKind::Float) {
        std::memcpy(&value, sample, sizeof value);
      } else {
        value = integerSample(sample, layout.containerBytes);
      }
      out[frame * keptChannels + channel] = value;
    }
  }
}

}  // namespace audio::wasapi

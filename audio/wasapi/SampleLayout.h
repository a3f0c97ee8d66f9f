// How the samples of a shared-mode stream lie in its buffer, and their conversion to the floats
// the capture seam hands over. Pure and built on every system: WASAPI's mix format is read into a
// SampleLayout on Windows (MixFormat.h), and the conversion is tested everywhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace audio::wasapi {

enum class SampleKind {
  Integer,  // signed, little-endian, full scale at the container's top bit
  Float,    // IEEE single precision, full scale at 1.0
};

struct SampleLayout {
  SampleKind kind = SampleKind::Float;
  unsigned containerBytes = 4;  // 2, 3 or 4 for integers, 4 for floats
  unsigned channels = 2;        // in each frame of the buffer
  unsigned rateHz = 48000;

  std::size_t frameBytes() const { return std::size_t{containerBytes} * channels; }
};

// Converts whole frames of `raw` (frameBytes() each) to `keptChannels` samples a frame, the first
// channels of each frame, into `out`, which holds exactly that many. Integers of fewer valid bits
// than their container (24 in 32) are aligned at its top, so the container's full scale is theirs.
void convertFrames(std::span<const std::uint8_t> raw, const SampleLayout& layout,
                   unsigned keptChannels, std::span<float> out);

}  // namespace audio::wasapi

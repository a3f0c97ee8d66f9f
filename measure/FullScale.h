// Whether a capture reached the converter's limits. A clipped input's figures are all wrong: its
// flattened peaks take from the fundamental and put into the harmonics, so its level, the gain and
// phase against the other input and its distortion would be numbers of a signal that was never
// there. A step whose capture clipped is said to have clipped, never given a number.
#pragma once

#include <span>

// A sample this close to full scale (+-1.0), on either side, is taken for a clipped one: -0.009
// dBFS. A 16-bit card's largest positive sample is 32767/32768, 0.99997; a sine whose peak just
// reaches the limit unclipped is at the edge of it, and measured as clipped too.
inline constexpr float ClipLevel = 0.999f;

bool reachesFullScale(std::span<const float> samples);

// Which inputs of a capture reached full scale.
struct ClippedInputs {
  bool left = false;
  bool right = false;
  bool any() const { return left || right; }
  friend bool operator==(const ClippedInputs&, const ClippedInputs&) = default;
};

#include "measure/FullScale.h"

#include <algorithm>
#include <cmath>

bool reachesFullScale(std::span<const float> samples) {
  // NaN and infinity are no samples a converter gives: a broken capture, as bad as a clipped one.
  return std::any_of(samples.begin(), samples.end(),
                     [](float sample) { return !(std::abs(sample) < ClipLevel); });
}

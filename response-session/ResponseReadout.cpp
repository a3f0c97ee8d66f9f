/*
 * Picks the measured step nearest a frequency and copies its figures into ReadoutParts, marking
 * missing ones by an empty optional or an Unmeasured kind rather than by a bare zero.
 */
#include "response-session/ResponseReadout.h"

#include <algorithm>
#include <cmath>

std::optional<ReadoutParts> readoutPartsAt(const std::vector<ResponsePoint>& points, double hz) {
  // Written as !(hz > 0) so that NaN is turned away along with zero and negatives.
  if (points.empty() || !(hz > 0) || !std::isfinite(hz)) {
    return std::nullopt;
  }
  // Distance is the ratio, not the difference: at 400 Hz a step at 1000 (ratio 2.5) beats one at
  // 100 (ratio 4). On a tie the earlier point wins.
  const auto nearest = std::min_element(
      points.begin(), points.end(), [hz](const ResponsePoint& a, const ResponsePoint& b) {
        return std::abs(std::log(a.frequencyHz / hz)) < std::abs(std::log(b.frequencyHz / hz));
      });
  ReadoutParts parts;
  parts.step = nearest->step;
  parts.frequencyHz = nearest->frequencyHz;
  parts.gainDb = nearest->gainDb;
  parts.phaseDeg = nearest->phaseDeg;
  if (std::isfinite(nearest->dutDbfs)) {
    parts.levelDbfs = nearest->dutDbfs;
  }
  parts.clipped = nearest->clipped;
  if (const auto& z = nearest->impedance) {
    switch (z->verdict) {
      case ImpedanceVerdict::Measured:
        // Without both figures the kind stays Unmeasured, so the zeros in ohms and impedanceDeg do
        // not pass for a reading.
        if (z->ohms && z->degrees) {
          parts.impedance = ReadoutParts::Impedance::Measured;
          parts.ohms = *z->ohms;
          parts.impedanceDeg = *z->degrees;
        }
        break;
      case ImpedanceVerdict::Open:
        parts.impedance = ReadoutParts::Impedance::Open;
        break;
      case ImpedanceVerdict::Short:
        parts.impedance = ReadoutParts::Impedance::Short;
        break;
    }
  }
  // The device's own distortion: THD from the harmonics above the noise, and how many those are.
  if (const auto& distortion = nearest->distortion) {
    const HarmonicSet& device = distortion->device;
    parts.counted = device.counted;
    parts.harmonics = device.harmonics.size();
    if (device.thdPercent) {
      parts.thd = ReadoutParts::Thd::Measured;
      parts.thdPercent = *device.thdPercent;
    } else if (!device.harmonics.empty()) {
      parts.thd = ReadoutParts::Thd::NoneAboveNoise;
    }
  }
  return parts;
}

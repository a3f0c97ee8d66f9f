#include "win32-response/ResponseReadout.h"

#include <algorithm>
#include <cmath>

#include "text/FixedText.h"

std::string responseReadoutAt(const std::vector<ResponsePoint>& points, double hz) {
  if (points.empty() || !(hz > 0)) {
    return {};
  }
  const auto nearest = std::min_element(
      points.begin(), points.end(), [hz](const ResponsePoint& a, const ResponsePoint& b) {
        return std::abs(std::log(a.frequencyHz / hz)) < std::abs(std::log(b.frequencyHz / hz));
      });
  std::string text = "Step ";
  text += std::to_string(nearest->step);
  text += ": ";
  text += fixedText(nearest->frequencyHz, 3);
  text += " Hz";
  if (nearest->gainDb) {
    text += ", gain ";
    text += fixedText(*nearest->gainDb, 3);
    text += " dB";
  }
  if (nearest->phaseDeg) {
    text += ", phase ";
    text += fixedText(*nearest->phaseDeg, 2);
    text += "\u00b0";
  }
  if (std::isfinite(nearest->dutDbfs)) {
    text += ", level ";
    text += fixedText(nearest->dutDbfs, 2);
    text += " dBFS";
  }
  // The device's own distortion: THD from the harmonics above the noise, and how many those are.
  if (const auto& distortion = nearest->distortion) {
    const HarmonicSet& device = distortion->device;
    if (device.thdPercent) {
      text += ", THD ";
      text += fixedText(*device.thdPercent, 4);
      text += " % (";
      text += std::to_string(device.counted);
      text += " of ";
      text += std::to_string(device.harmonics.size());
      text += " harmonics)";
    } else if (!device.harmonics.empty()) {
      text += ", no harmonic above the noise";
    }
  }
  return text;
}

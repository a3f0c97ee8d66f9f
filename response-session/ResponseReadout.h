// The read-out of a measured response under the mouse, in parts each window words: the step
// nearest a frequency (nearest on the logarithmic axis, as the eye sees it), its gain, phase and
// level where it has them, whether its capture clipped, the device's impedance where the
// measurement took it, and the device's THD with how many harmonics count in it.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "measure/ResponsePoint.h"

struct ReadoutParts {
  enum class Thd {
    Unmeasured,      // the step has no distortion measured
    Measured,        // thdPercent from `counted` of `harmonics` harmonics
    NoneAboveNoise,  // no harmonic stood above the noise
  };
  enum class Impedance {
    Unmeasured,  // no series resistor
    Measured,    // ohms and impedanceDeg
    Open,        // no current through the device
    Short,       // no voltage across it
  };
  std::size_t step = 0;
  double frequencyHz = 0.0;
  std::optional<double> gainDb;
  std::optional<double> phaseDeg;
  std::optional<double> levelDbfs;  // none for digital silence, and where the capture clipped
  ClippedInputs clipped;            // the inputs that reached full scale: the step has no figure
  Impedance impedance = Impedance::Unmeasured;
  double ohms = 0.0;
  double impedanceDeg = 0.0;
  Thd thd = Thd::Unmeasured;
  double thdPercent = 0.0;
  std::size_t counted = 0;
  std::size_t harmonics = 0;
};

// None when nothing was measured or hz is no frequency.
std::optional<ReadoutParts> readoutPartsAt(const std::vector<ResponsePoint>& points, double hz);

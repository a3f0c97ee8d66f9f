// A loopback calibration: the response of the measuring chain alone, measured once with the
// device under test replaced by a wire (the generator's output straight into the card's input),
// saved as a CSV of ours, and taken out of later runs. With a reference input it holds the
// complex ratio of the two inputs (their mismatch in gain, and in phase: a delay between the
// card's channels); without one, the level the chain delivers, which turns a later run's levels
// into gains. Between its steps it is interpolated in log frequency (gain in dB and unwrapped
// phase, linearly in log f), never beyond them.
#pragma once

#include <optional>
#include <vector>

#include "base/Result.h"
#include "measure/ResponsePoint.h"
#include "response/ResponseFiles.h"
#include "response/ResponseProblem.h"

struct Calibration {
  unsigned rateHz = 48000;
  unsigned channels = 2;
  ReferenceInput reference = ReferenceInput::Left;
  // In rising frequency, at least two steps.
  std::vector<double> hz;
  std::vector<double> gainDb;    // with a reference: the gain; without: the level in dBFS
  std::vector<double> phaseDeg;  // unwrapped; empty without a reference
};

// A saved run as a calibration: a CSV (not an .frd, which holds no levels and no channel count)
// whose every step has its figure. The problem says what is missing.
base::Result<Calibration, ResponseProblem> calibrationFrom(const ResponseFile& file);

// Whether the calibration may be taken out of a run at rateHz with channels inputs and this
// reference, at these frequencies (as synthesized): the same rate, channels and reference, and
// every frequency within its steps.
base::Result<void, ResponseProblem> checkCalibration(const Calibration& calibration,
                                                     unsigned rateHz, unsigned channels,
                                                     ReferenceInput reference,
                                                     const std::vector<double>& frequencies);

struct CalibrationValue {
  double gainDb = 0.0;
  std::optional<double> phaseDeg;
};

// The calibration at hz, which checkCalibration let through.
CalibrationValue calibrationAt(const Calibration& calibration, double hz);

// The point divided by the calibration at its frequency: the gain less the calibration's (with a
// reference) or the level less the chain's (without one, which gives the point a gain), and the
// phase less the calibration's, in (-180, 180].
void applyCalibration(const Calibration& calibration, ResponsePoint& point);

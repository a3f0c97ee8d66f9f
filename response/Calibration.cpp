/*
 * Turns a saved response run into a correction curve and takes that curve out of later
 * measurements. Loading stores the steps as parallel vectors in rising frequency; applying looks
 * the curve up at a point's frequency and changes that point in place. The lookup and the
 * subtraction check nothing themselves, so checkCalibration has to pass before them. The reference
 * input decides whether gainDb holds gains or levels, and whether there are phases at all.
 */
#include "response/Calibration.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "measure/PhaseSlope.h"
#include "measure/StepAnalysis.h"
#include "response/ResponseSetup.h"
#include "text/FixedText.h"

namespace {

std::string hzText(double hz) {
  return fixedText(hz, 3) + " Hz";
}

// The synthesized frequencies of the same typed ones may differ in the last bits: a run over the
// calibration's own range is within it.
constexpr double RangeTolerance = 1e-9;

}  // namespace

base::Result<Calibration, ResponseProblem> calibrationFrom(const ResponseFile& file) {
  if (file.kind != ResponseFileKind::Csv) {
    return base::fail(
        ResponseProblem{"a calibration is a CSV written by --calibrate (or --csv), not an .frd"});
  }
  if (!file.channels) {
    return base::fail(ResponseProblem{"its comment lines give no channel count (\"channels:\")"});
  }
  // calibrationAt needs an interval: with one step its search range would end before it begins.
  if (file.points.size() < 2) {
    return base::fail(ResponseProblem{"a calibration needs at least 2 steps"});
  }
  Calibration calibration;
  calibration.rateHz = file.rateHz;
  calibration.channels = *file.channels;
  calibration.reference = file.reference;
  const bool withReference = file.reference != ReferenceInput::None;
  std::vector<const ResponsePoint*> points;
  for (const ResponsePoint& point : file.points) {
    points.push_back(&point);
  }
  // The steps run one way, so comparing the ends tells the direction: 1000, 500, 250 Hz becomes
  // 250, 500, 1000.
  if (points.back()->frequencyHz < points.front()->frequencyHz) {
    std::reverse(points.begin(), points.end());
  }
  std::vector<double> wrapped;
  for (const ResponsePoint* point : points) {
    // Without a reference the level must be finite: digital silence is minus infinity and would
    // spoil every interpolation next to it.
    const bool whole =
        withReference ? point->gainDb && point->phaseDeg : std::isfinite(point->dutDbfs);
    if (!whole) {
      return base::fail(ResponseProblem{"step " + std::to_string(point->step) + " at " +
                                        hzText(point->frequencyHz) + " has no " +
                                        (withReference ? "gain and phase" : "level")});
    }
    calibration.hz.push_back(point->frequencyHz);
    calibration.gainDb.push_back(withReference ? *point->gainDb : point->dutDbfs);
    if (withReference) {
      // A saved phase may lie beyond half a turn: 190 comes back to -170 before the whole course
      // is unwrapped in rising order.
      wrapped.push_back(wrapDegrees(*point->phaseDeg));
    }
  }
  calibration.phaseDeg = unwrappedPhases(wrapped);
  return calibration;
}

base::Result<void, ResponseProblem> checkCalibration(const Calibration& calibration,
                                                     unsigned rateHz, unsigned channels,
                                                     ReferenceInput reference,
                                                     const std::vector<double>& frequencies) {
  if (calibration.rateHz != rateHz) {
    return base::fail(ResponseProblem{"it was measured at " + std::to_string(calibration.rateHz) +
                                      " Hz, and this run captures at " + std::to_string(rateHz) +
                                      " Hz: a card's response differs from rate to rate"});
  }
  if (calibration.channels != channels) {
    return base::fail(
        ResponseProblem{"it was measured with " + std::to_string(calibration.channels) +
                        " channels, and this run captures " + std::to_string(channels)});
  }
  if (calibration.reference != reference) {
    return base::fail(
        ResponseProblem{"it was measured with --reference " + referenceText(calibration.reference) +
                        ", and this run has --reference " + referenceText(reference)});
  }
  // The tolerance is relative: a curve ending at 1000 Hz admits a step up to 1000.000001 Hz.
  const double low = calibration.hz.front() * (1 - RangeTolerance);
  const double high = calibration.hz.back() * (1 + RangeTolerance);
  for (const double hz : frequencies) {
    if (hz < low || hz > high) {
      return base::fail(ResponseProblem{"it covers " + hzText(calibration.hz.front()) + " to " +
                                        hzText(calibration.hz.back()) + ", not a step at " +
                                        hzText(hz)});
    }
  }
  return {};
}

CalibrationValue calibrationAt(const Calibration& calibration, double hz) {
  const auto& f = calibration.hz;
  // Takes up what RangeTolerance let through, so nothing is extrapolated.
  const double clamped = std::clamp(hz, f.front(), f.back());
  // The first step above hz, so [above - 1, above] holds it.
  const auto upper = std::upper_bound(f.begin() + 1, f.end() - 1, clamped);
  // The search leaves out the first and last step, so above is at least 1 and at most the last
  // index. The lowest frequency gives t = 0 in the first interval, the highest t = 1 in the last.
  const auto above = static_cast<std::size_t>(upper - f.begin());
  const std::size_t below = above - 1;
  // Halfway in log frequency is the geometric mean: between 100 and 400 Hz, 200 Hz gives t = 0.5,
  // so gains of 0 and -2 dB give -1 dB.
  const double t =
      (std::log(clamped) - std::log(f[below])) / (std::log(f[above]) - std::log(f[below]));
  CalibrationValue value;
  value.gainDb =
      calibration.gainDb[below] + t * (calibration.gainDb[above] - calibration.gainDb[below]);
  if (!calibration.phaseDeg.empty()) {
    value.phaseDeg = calibration.phaseDeg[below] +
                     t * (calibration.phaseDeg[above] - calibration.phaseDeg[below]);
  }
  return value;
}

void applyCalibration(const Calibration& calibration, ResponsePoint& point) {
  const CalibrationValue chain = calibrationAt(calibration, point.frequencyHz);
  if (calibration.reference == ReferenceInput::None) {
    if (std::isfinite(point.dutDbfs)) {
      // A level of -12 dBFS against the chain's -10 dBFS is a gain of -2 dB. The level itself
      // stays as measured, and a silent step gets no gain.
      point.gainDb = point.dutDbfs - chain.gainDb;
    }
    return;
  }
  if (point.gainDb) {
    point.gainDb = *point.gainDb - chain.gainDb;
  }
  if (point.phaseDeg && chain.phaseDeg) {
    // The difference can leave the range: -170 less 20 is -190, which wraps to 170.
    point.phaseDeg = wrapDegrees(*point.phaseDeg - *chain.phaseDeg);
  }
}

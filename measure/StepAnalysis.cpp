#include "measure/StepAnalysis.h"

#include <cmath>
#include <limits>
#include <numbers>

#include "measure/PhaseProgression.h"
#include "measure/ToneFit.h"

namespace {

// The residual's level against the tone's RMS (peak / sqrt 2), in dB.
double residualDb(const ToneFit& fit) {
  const double toneRms = fit.amplitude / std::numbers::sqrt2;
  if (toneRms <= 0.0) {
    return std::numeric_limits<double>::infinity();
  }
  if (fit.residualRms <= 0.0) {
    return -std::numeric_limits<double>::infinity();
  }
  return 20.0 * std::log10(fit.residualRms / toneRms);
}

bool isSignal(const ToneFit& fit) {
  return dbfsOfPeak(fit.amplitude) >= NoSignalDbfs && residualDb(fit) < -SignalOverResidualDb;
}

// The frequency the capture carries, followed from the synthesized one. The generator's crystal and
// the sound card's differ by up to a hundred parts per million, which at 20 kHz is a fifth of a
// turn over a step: fitted at the nominal frequency the tone would smear. A frequency further off
// than a crystal can be is no clock difference: the nominal one is kept and the fit shows what is
// wrong.
double trackedFrequency(std::span<const float> samples, double frequencyHz, double rateHz) {
  constexpr int Passes = 2;
  double tracked = frequencyHz;
  for (int pass = 0; pass < Passes; ++pass) {
    tracked = measuredFrequency(samples, tracked, rateHz);
  }
  if (!(std::abs(tracked - frequencyHz) <= MaxClockOffset * frequencyHz)) {
    return frequencyHz;
  }
  return tracked;
}

double degreesOf(double radians) {
  return radians * 180.0 / std::numbers::pi;
}

}  // namespace

double dbfsOfPeak(double peak) {
  if (peak <= 0.0) {
    return -std::numeric_limits<double>::infinity();
  }
  return 20.0 * std::log10(peak);
}

double wrapDegrees(double degrees) {
  double wrapped = std::remainder(degrees, 360.0);
  if (wrapped <= -180.0) {
    wrapped += 360.0;
  }
  return wrapped;
}

StepAnalysis analyseStep(std::span<const float> left, std::span<const float> right,
                         ReferenceInput reference, double frequencyHz, double rateHz) {
  StepAnalysis step;
  // A clipped input gives no figure at all: its level, the gain and the phase would all be of a
  // flattened sine. Without a reference only the left input is measured.
  step.clipped = {reachesFullScale(left),
                  reference != ReferenceInput::None && reachesFullScale(right)};
  if (step.clipped.any()) {
    step.verdict = StepVerdict::Clipped;
    step.dutDbfs = std::numeric_limits<double>::quiet_NaN();
    return step;
  }
  if (reference == ReferenceInput::None) {
    const double tracked = trackedFrequency(left, frequencyHz, rateHz);
    const ToneFit level = fitTone(left, tracked / rateHz);
    step.dutDbfs = dbfsOfPeak(level.amplitude);
    if (isSignal(level)) {
      step.measuredHz = tracked;
    }
    return step;
  }
  const auto refSamples = reference == ReferenceInput::Left ? left : right;
  const auto dutSamples = reference == ReferenceInput::Left ? right : left;
  const double tracked = trackedFrequency(refSamples, frequencyHz, rateHz);
  const double cyclesPerSample = tracked / rateHz;
  const ToneFit ref = fitTone(refSamples, cyclesPerSample);
  const ToneFit dut = fitTone(dutSamples, cyclesPerSample);
  step.referenceDbfs = dbfsOfPeak(ref.amplitude);
  step.dutDbfs = dbfsOfPeak(dut.amplitude);
  // Quiet at this frequency: nothing is wired to the reference. A tone drowned in something
  // louder (a gap, the step before, hum from a wrong wiring) may still come good: unsteady.
  if (dbfsOfPeak(ref.amplitude) < NoSignalDbfs) {
    step.verdict = StepVerdict::NoReference;
    return step;
  }
  if (residualDb(ref) > SteadyResidualDb) {
    step.verdict = StepVerdict::Unsteady;
    return step;
  }
  step.measuredHz = tracked;
  // Digital silence on the device's input has neither a level in dB nor a phase.
  if (dut.amplitude <= 0.0) {
    return step;
  }
  step.gainDb = 20.0 * std::log10(dut.amplitude / ref.amplitude);
  step.phaseDeg = wrapDegrees(degreesOf(dut.phaseRad - ref.phaseRad));
  return step;
}

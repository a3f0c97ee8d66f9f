// One step of a frequency-response measurement, from the captured channels to the figures a user
// reads: each channel's level, the device under test's gain and phase against the reference, and
// the frequency the capture really carries. The verdict says when the figures must not be used.
//
// measure/'s one way to fail: a function that cannot work on the values it was given (a frequency
// with no period) returns a base::Result with a MeasureProblem (MeasureProblem.h); an analysis
// always gives figures and a verdict. Nothing here throws.
#pragma once

#include <optional>
#include <span>

#include "measure/FullScale.h"

// Which input carries the generator's output straight from its socket; the other carries the
// device under test. Without a reference only the left input is measured, as a level.
enum class ReferenceInput { Left, Right, None };

enum class StepVerdict {
  Measured,
  NoReference,  // the reference input is quiet at the frequency: nothing plugged in, or dead
  Unsteady,     // the reference is no clean sine: the capture saw a change, a gap, a glitch, or
                // something louder than the tone
  Clipped,      // an input measured reached full scale (FullScale.h): no figure of it holds
};

struct StepAnalysis {
  StepVerdict verdict = StepVerdict::Measured;
  std::optional<double> referenceDbfs;  // none without a reference input
  double dutDbfs = 0.0;                 // the measured input's level
  std::optional<double> gainDb;         // 20 log10(dut / reference)
  std::optional<double> phaseDeg;       // arg(dut / reference), in (-180, 180]
  std::optional<double> measuredHz;     // none where the signal is too weak to tell
  ClippedInputs clipped;                // with Clipped: which
};

// frequencyHz is what the generator synthesizes; left and right are the captured inputs, of the
// same length (right is ignored without a reference).
StepAnalysis analyseStep(std::span<const float> left, std::span<const float> right,
                         ReferenceInput reference, double frequencyHz, double rateHz);

// Levels are relative to a full-scale sine (peak 1.0): 0 dBFS.
double dbfsOfPeak(double peak);
// An angle in degrees brought into (-180, 180].
double wrapDegrees(double degrees);

// A tone below this is taken for no signal: a sound card's open input hums and hisses well below.
inline constexpr double NoSignalDbfs = -70.0;
// How far a tone must stand above what the fit leaves to be a signal rather than noise or hum.
// A gap or a change mid-capture leaves less than the tone; noise alone leaves far more.
inline constexpr double SignalOverResidualDb = 0.0;
// What a clean reference may leave unexplained: a DDS's harmonics and the card's noise sit far
// below; a gap or a frequency change mid-capture comes far above.
inline constexpr double SteadyResidualDb = -30.0;
// The most the captured frequency may differ from the synthesized one and still be followed: two
// crystals' tolerance, with room.
inline constexpr double MaxClockOffset = 1e-3;

// The steps of one response measurement and what each capture comes to. A front sets the
// generator to frequency(), lets it settle, captures captureFrames() frames and hands them to
// judge(): a point (the step is done and the sequence moves on), another try (the capture lost
// frames or caught a change), or a failure to say to the user, which ends the measurement.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/Result.h"
#include "measure/ResponsePoint.h"
#include "measure/StepAnalysis.h"
#include "protocol/DdsWords.h"  // synthesizedHz
#include "response/ResponseProblem.h"

class ResponseSequence {
 public:
  // A capture that lost frames or caught the signal changing is taken again, a few times: more
  // means the wiring or the machine is wrong, and saying so beats measuring for ever.
  static constexpr int MaxAttempts = 4;

  // Whether every step can be measured at rateHz: the report carries it, the DDS synthesizes
  // more than 0 Hz for it (a step below one tuning-word step, 25 MHz / 2^28, synthesizes
  // nothing) and the capture holds it (below half the rate). Every front asks before it starts.
  // With minCycles, no step's capture may take longer than MaxCaptureSeconds either.
  static base::Result<void, ResponseProblem> check(const std::vector<double>& frequencies,
                                                   unsigned rateHz, unsigned minCycles = 0);

  // The most captures one step may combine, and the longest a capture may be.
  static constexpr unsigned MaxAverage = 64;
  static constexpr double MaxCaptureSeconds = 60.0;

  // frequencies passed check() with minCycles. distortion: each measured point also carries the
  // step's harmonic distortion (of its last capture). average: each step's point combines this
  // many captures (measure/CaptureAverage.h), taken one after the other without settling again.
  // minCycles: each capture holds at least this many whole periods. seriesOhms: each measured
  // point also carries the device's impedance through a series resistor of that many ohms
  // (measure/Impedance.h; the reference is the generator's side).
  ResponseSequence(std::vector<double> frequencies, unsigned rateHz, ReferenceInput reference,
                   bool distortion = false, unsigned average = 1, unsigned minCycles = 0,
                   std::optional<double> seriesOhms = std::nullopt);

  bool done() const { return step_ >= frequencies_.size(); }
  std::size_t stepIndex() const { return step_; }  // from 0
  std::size_t stepCount() const { return frequencies_.size(); }
  // The current step's frequency as typed (what the report carries) and as synthesized.
  double frequency() const { return frequencies_.at(step_); }
  double synthesized() const { return synthesizedHz(frequency()); }
  // A whole number of periods, at least MinimumCaptureSeconds long (response/CaptureLength.h).
  std::size_t captureFrames() const;

  struct Judgement {
    // Captured: the capture counts, and the step needs another (averaging) straight away.
    enum class Kind { Measured, Captured, Again, Failed } kind = Kind::Again;
    ResponsePoint point;  // Measured
    std::string failure;  // Failed: for the user
  };
  // interleaved holds captureFrames() stereo frames; interrupted: frames were lost inside it.
  Judgement judge(std::span<const float> interleaved, bool interrupted);

 private:
  std::vector<double> frequencies_;
  unsigned rateHz_;
  ReferenceInput reference_;
  bool distortion_;
  std::optional<double> seriesOhms_;
  unsigned average_;
  unsigned minCycles_;
  std::vector<StepAnalysis> captures_;  // of the current step, each Measured
  std::size_t step_ = 0;
  int attempts_ = 0;
  int overruns_ = 0;
  std::optional<StepVerdict> lastVerdict_;  // of the current step's latest whole capture
};

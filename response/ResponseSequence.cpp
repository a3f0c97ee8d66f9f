/*
 * Sizes each capture of a response run, judges it once taken, and folds the accepted captures of a
 * step into one point. check() runs before a sequence is built, so that captureFrames() has a
 * valid length for each step. The caller then alternates captureFrames() and judge() until done()
 * holds or a judgement is Failed. judge() is what changes the state: the step index, the captures
 * kept for the step, and the counters that decide between another try and giving up.
 */
#include "response/ResponseSequence.h"

#include <algorithm>
#include <utility>

#include "measure/CaptureAverage.h"
#include "measure/Distortion.h"
#include "measure/Impedance.h"
#include "measure/WholePeriods.h"
#include "protocol/DdsWords.h"
#include "protocol/ReportLayout.h"
#include "response/CaptureLength.h"
#include "text/FixedText.h"

namespace {

std::string hzText(double hz) {
  return fixedText(hz, 3) + " Hz";
}

std::string inputName(ReferenceInput reference) {
  return reference == ReferenceInput::Right ? "right" : "left";
}

// One point of a step's captures: the complex mean of their gains, the mean amplitude of each
// input's level and the mean of their measured frequencies; their spread where there are several.
ResponsePoint combined(const std::vector<StepAnalysis>& captures) {
  // Needs at least one capture, since front() of an empty vector is undefined; judge() calls this
  // just after storing one.
  ResponsePoint point;
  const StepAnalysis& first = captures.front();
  // A lone capture is copied as it is, which leaves the spread fields at their defaults: one
  // capture has nothing to stand apart from.
  if (captures.size() == 1) {
    point.referenceDbfs = first.referenceDbfs;
    point.dutDbfs = first.dutDbfs;
    point.gainDb = first.gainDb;
    point.phaseDeg = first.phaseDeg;
    point.measuredHz = first.measuredHz;
    return point;
  }
  std::vector<double> references;
  std::vector<double> duts;
  std::vector<GainCapture> gains;
  double frequencySum = 0.0;
  std::size_t frequencies = 0;
  for (const StepAnalysis& capture : captures) {
    if (capture.referenceDbfs) {
      references.push_back(*capture.referenceDbfs);
    }
    duts.push_back(capture.dutDbfs);
    if (capture.gainDb && capture.phaseDeg) {
      gains.push_back({*capture.gainDb, *capture.phaseDeg});
    }
    if (capture.measuredHz) {
      frequencySum += *capture.measuredHz;
      ++frequencies;
    }
  }
  // The reference level is averaged only when each capture has one, so that it covers the same
  // captures as the mean on the next lines. With 3 levels out of 4 captures it stays unset.
  if (references.size() == captures.size()) {
    point.referenceDbfs = meanLevelDb(references);
  }
  point.dutDbfs = meanLevelDb(duts);
  // A gain only where every capture had one: a capture of digital silence has none to average.
  if (gains.size() == captures.size()) {
    const AveragedGain averaged = averageGain(gains);
    point.gainDb = averaged.gainDb;
    point.phaseDeg = averaged.phaseDeg;
    point.gainSpreadDb = averaged.gainSpreadDb;
    point.phaseSpreadDeg = averaged.phaseSpreadDeg;
  }
  // The same rule as for the levels: captures of 999.9 and 1000.1 Hz give 1000.0 Hz, but if one of
  // them has no measured frequency the point has none either.
  if (frequencies == captures.size()) {
    point.measuredHz = frequencySum / static_cast<double>(frequencies);
  }
  return point;
}

}  // namespace

// Stops at the first step that fails and names it, so later ones are not looked at; an empty list
// passes. The tests build on each other: the report's range comes before the synthesized frequency
// is worked out, and a frequency above 0 Hz before a capture is sized in periods of it.
base::Result<void, ResponseProblem> ResponseSequence::check(const std::vector<double>& frequencies,
                                                            unsigned rateHz, unsigned minCycles) {
  const double nyquistHz = rateHz / 2.0;
  for (const double hz : frequencies) {
    const std::string step = "a step of " + fixedText(hz, 6) + " Hz";
    if (!FrequencyFitsReport(hz)) {
      return base::fail(ResponseProblem{step + " is out of range (0 to 4294967.295 Hz)"});
    }
    const double synthesized = synthesizedHz(hz);
    if (!(synthesized > 0.0)) {
      return base::fail(
          ResponseProblem{step + " synthesizes 0 Hz: the generator's smallest step is " +
                          fixedText(static_cast<double>(DdsClockHz) / TuningWordScale, 4) + " Hz"});
    }
    // The synthesized frequency is compared, not the typed one, because that is what the generator
    // puts out. At 48000 Hz the limit is 24000 Hz, and reaching it exactly is refused too.
    if (!(synthesized < nyquistHz)) {
      return base::fail(ResponseProblem{step + " is not below half the sample rate (" +
                                        fixedText(nyquistHz, 0) + " Hz)"});
    }
    // At 48000 Hz the limit of 60 s is 2880000 frames. A step of 1 Hz with 100 periods would take
    // 100 s, or 4800000 frames, and is refused.
    const auto frames = stepCaptureFrames(synthesized, rateHz, minCycles);
    if (!frames || static_cast<double>(*frames) > MaxCaptureSeconds * rateHz) {
      return base::fail(ResponseProblem{step + " needs " + std::to_string(minCycles) +
                                        " periods: more than " + fixedText(MaxCaptureSeconds, 0) +
                                        " s a capture (fewer --min-cycles, or a higher --from)"});
    }
  }
  return {};
}

ResponseSequence::ResponseSequence(std::vector<double> frequencies, unsigned rateHz,
                                   ReferenceInput reference, bool distortion, unsigned average,
                                   unsigned minCycles, std::optional<double> seriesOhms)
    : frequencies_(std::move(frequencies)),
      rateHz_(rateHz),
      reference_(reference),
      distortion_(distortion),
      seriesOhms_(seriesOhms),
      average_(std::max(average, 1U)),
      minCycles_(minCycles) {}

// Call it only while done() is false: past the last step, at() in frequency() throws.
std::size_t ResponseSequence::captureFrames() const {
  // check() let no step without a period through: a failure here is a broken invariant.
  return stepCaptureFrames(synthesized(), rateHz_, minCycles_).value();
}

// Takes one capture per call. With an average of 3, a clean step returns Captured, Captured,
// Measured. A rejected capture in between returns Again and leaves those already kept in place, so
// only the rejected one is repeated.
ResponseSequence::Judgement ResponseSequence::judge(std::span<const float> interleaved,
                                                    bool interrupted) {
  using Kind = Judgement::Kind;
  ++attempts_;
  std::optional<StepAnalysis> analysis;
  std::optional<Distortion> distortion;
  std::optional<Impedance> impedance;
  // An interrupted capture is not analysed, since missing frames would break the phase of the
  // sine. lastVerdict_ keeps what an earlier whole capture said.
  if (interrupted) {
    ++overruns_;
  } else {
    std::vector<float> left;
    std::vector<float> right;
    left.reserve(interleaved.size() / 2);
    right.reserve(interleaved.size() / 2);
    for (std::size_t i = 0; i + 1 < interleaved.size(); i += 2) {
      left.push_back(interleaved[i]);
      right.push_back(interleaved[i + 1]);
    }
    analysis = analyseStep(left, right, reference_, synthesized(), rateHz_);
    lastVerdict_ = analysis->verdict;
    // The distortion of the step's last capture alone: averaging does not lower a harmonic.
    if (distortion_ && analysis->verdict == StepVerdict::Measured &&
        captures_.size() + 1 >= average_) {
      // The 1 added to the size stands for the present capture, which is stored further down. With
      // an average of 4 this runs when 3 are kept.
      distortion = analyseDistortion(left, right, reference_,
                                     analysis->measuredHz.value_or(synthesized()), rateHz_);
    }
    // The impedance of the step's last capture too, with its verdicts from that capture's noise.
    if (seriesOhms_ && analysis->verdict == StepVerdict::Measured &&
        reference_ != ReferenceInput::None && captures_.size() + 1 >= average_) {
      impedance =
          analyseImpedance(left, right, reference_, analysis->measuredHz.value_or(synthesized()),
                           rateHz_, *seriesOhms_);
    }
  }
  Judgement judgement;
  if (analysis && analysis->verdict == StepVerdict::Measured) {
    captures_.push_back(*analysis);
    // The tries start again after each accepted capture, so MaxAttempts limits the rejected
    // captures in a row, not those of the whole step.
    attempts_ = 0;
    overruns_ = 0;
    lastVerdict_.reset();
    if (captures_.size() < average_) {
      judgement.kind = Kind::Captured;
      return judgement;
    }
    judgement.kind = Kind::Measured;
    judgement.point = combined(captures_);
    // The step number and frequency must be read before step_ moves on: synthesized() looks up the
    // current step, and after the last one it would throw.
    judgement.point.step = step_ + 1;
    judgement.point.frequencyHz = synthesized();
    judgement.point.distortion = std::move(distortion);
    judgement.point.impedance = impedance;
    captures_.clear();
    ++step_;
    return judgement;
  }
  // attempts_ already includes this capture, so three rejected in a row return Again and the
  // fourth falls through to Failed.
  if (attempts_ < MaxAttempts) {
    return judgement;  // Again
  }
  judgement.kind = Kind::Failed;
  const std::string at = " at " + hzText(synthesized());
  // No verdict means that no whole capture came in since the last accepted one, so all the tries
  // were overruns. A single whole capture among them is enough to choose one of the other
  // messages, by the latest verdict.
  if (!lastVerdict_) {
    judgement.failure = "every capture" + at + " lost frames (" + std::to_string(overruns_) +
                        " overruns): the machine is too busy for the sound card";
  } else if (*lastVerdict_ == StepVerdict::NoReference) {
    judgement.failure = "no signal on the reference input (" + inputName(reference_) + ")" + at +
                        ": is the generator's output wired to it?";
  } else {
    judgement.failure = "the reference input (" + inputName(reference_) +
                        ") did not hold a steady sine" + at + " in " + std::to_string(MaxAttempts) +
                        " captures: a loose contact, or too short a settling time";
  }
  return judgement;
}

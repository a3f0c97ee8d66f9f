#include "response/ResponseSequence.h"

#include <utility>

#include "measure/Distortion.h"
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

}  // namespace

base::Result<void, ResponseProblem> ResponseSequence::check(const std::vector<double>& frequencies,
                                                            unsigned rateHz) {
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
    if (!(synthesized < nyquistHz)) {
      return base::fail(ResponseProblem{step + " is not below half the sample rate (" +
                                        fixedText(nyquistHz, 0) + " Hz)"});
    }
  }
  return {};
}

ResponseSequence::ResponseSequence(std::vector<double> frequencies, unsigned rateHz,
                                   ReferenceInput reference, bool distortion)
    : frequencies_(std::move(frequencies)),
      rateHz_(rateHz),
      reference_(reference),
      distortion_(distortion) {}

std::size_t ResponseSequence::captureFrames() const {
  // check() let no step without a period through: a failure here is a broken invariant.
  return stepCaptureFrames(synthesized(), rateHz_, 0).value();
}

ResponseSequence::Judgement ResponseSequence::judge(std::span<const float> interleaved,
                                                    bool interrupted) {
  using Kind = Judgement::Kind;
  ++attempts_;
  std::optional<StepAnalysis> analysis;
  std::optional<Distortion> distortion;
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
    if (distortion_ && analysis->verdict == StepVerdict::Measured) {
      distortion = analyseDistortion(left, right, reference_,
                                     analysis->measuredHz.value_or(synthesized()), rateHz_);
    }
  }
  Judgement judgement;
  if (analysis && analysis->verdict == StepVerdict::Measured) {
    judgement.kind = Kind::Measured;
    judgement.point = ResponsePoint{
        step_ + 1,        synthesized(),      analysis->referenceDbfs, analysis->dutDbfs,
        analysis->gainDb, analysis->phaseDeg, analysis->measuredHz,    std::move(distortion)};
    ++step_;
    attempts_ = 0;
    overruns_ = 0;
    lastVerdict_.reset();
    return judgement;
  }
  if (attempts_ < MaxAttempts) {
    return judgement;  // Again
  }
  judgement.kind = Kind::Failed;
  const std::string at = " at " + hzText(synthesized());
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

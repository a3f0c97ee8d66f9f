#include "response/ResponseSequence.h"

#include <array>
#include <charconv>

#include "measure/WholePeriods.h"
#include "protocol/DdsWords.h"

namespace {

std::string hzText(double hz) {
  std::array<char, 64> buffer{};
  const auto result =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), hz, std::chars_format::fixed, 3);
  return std::string(buffer.data(), result.ptr) + " Hz";
}

std::string inputName(ReferenceInput reference) {
  return reference == ReferenceInput::Right ? "right" : "left";
}

}  // namespace

ResponseSequence::ResponseSequence(std::vector<double> frequencies, unsigned rateHz,
                                   ReferenceInput reference)
    : frequencies_(std::move(frequencies)), rateHz_(rateHz), reference_(reference) {}

std::size_t ResponseSequence::captureFrames() const {
  return wholePeriodFrames(synthesized(), rateHz_,
                           static_cast<std::size_t>(MinimumCaptureSeconds * rateHz_));
}

ResponseSequence::Judgement ResponseSequence::judge(std::span<const float> interleaved,
                                                    bool interrupted) {
  using Kind = Judgement::Kind;
  ++attempts_;
  std::optional<StepAnalysis> analysis;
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
  }
  Judgement judgement;
  if (analysis && analysis->verdict == StepVerdict::Measured) {
    judgement.kind = Kind::Measured;
    judgement.point = ResponsePoint{step_ + 1,           synthesized(),    analysis->referenceDbfs,
                                    analysis->dutDbfs,   analysis->gainDb, analysis->phaseDeg,
                                    analysis->measuredHz};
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

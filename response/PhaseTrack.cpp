/*
 * Unwraps the phase by adding each step's wrapped difference to a running sum, which delayMs()
 * fits; points must come in sweep order.
 */
#include "response/PhaseTrack.h"

#include "measure/PhaseSlope.h"
#include "measure/StepAnalysis.h"

void PhaseTrack::follow(ResponsePoint& point) {
  if (!point.phaseDeg) {
    before_.reset();
    hz_.clear();
    unwrapped_.clear();
    return;
  }
  const double wrapped = *point.phaseDeg;
  if (before_) {
    point.groupDelayMs =
        groupDelayMs(before_->frequencyHz, *before_->phaseDeg, point.frequencyHz, wrapped);
    // From 170 to -175 the difference of -345 wraps to 15, so the sum reaches 185.
    unwrapped_.push_back(unwrapped_.back() + wrapDegrees(wrapped - *before_->phaseDeg));
  } else {
    unwrapped_.push_back(wrapped);
  }
  hz_.push_back(point.frequencyHz);
  before_ = point;  // with its phase as measured, wrapped
  if (unwrap_) {
    point.phaseDeg = unwrapped_.back();
  }
}

std::optional<double> PhaseTrack::delayMs() const {
  return phaseSlopeDelayMs(hz_, unwrapped_);
}

#include "response/CaptureLength.h"

#include <algorithm>
#include <cmath>

#include "measure/WholePeriods.h"

base::Result<std::size_t, MeasureProblem> stepCaptureFrames(double synthesizedHz, unsigned rateHz,
                                                            unsigned minCycles) {
  double minimum = MinimumCaptureSeconds * rateHz;
  if (minCycles > 0 && synthesizedHz > 0.0) {
    // The periods' length rounded down: wholePeriodFrames then takes the periods that cover it,
    // which is minCycles of them.
    minimum = std::max(minimum, std::floor(minCycles * (rateHz / synthesizedHz)));
  }
  if (!(minimum < 0x1p52)) {
    return base::fail(MeasureProblem::TooLong);
  }
  return wholePeriodFrames(synthesizedHz, rateHz, static_cast<std::size_t>(minimum));
}

#include "measure/WholePeriods.h"

#include <cmath>

namespace {

bool finiteAboveZero(double value) {
  return std::isfinite(value) && value > 0.0;
}

// Far beyond any capture, and well inside what a double converts to a size_t exactly.
constexpr double MaxFrames = 0x1p52;

}  // namespace

base::Result<std::size_t, MeasureProblem> wholePeriodFrames(double frequencyHz, double rateHz,
                                                            std::size_t minimumFrames) {
  if (!finiteAboveZero(frequencyHz) || !finiteAboveZero(rateHz)) {
    return base::fail(MeasureProblem::NoPeriod);
  }
  const double framesPerPeriod = rateHz / frequencyHz;
  if (!(framesPerPeriod <= MaxFrames)) {
    return base::fail(MeasureProblem::TooLong);
  }
  const double periods = std::ceil(static_cast<double>(minimumFrames) / framesPerPeriod - 1e-9);
  const double frames = std::round(std::max(periods, 1.0) * framesPerPeriod);
  if (!(frames <= MaxFrames)) {
    return base::fail(MeasureProblem::TooLong);
  }
  return static_cast<std::size_t>(std::max(frames, 1.0));
}

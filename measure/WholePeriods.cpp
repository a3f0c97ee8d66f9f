#include "measure/WholePeriods.h"

#include <cmath>

std::size_t wholePeriodFrames(double frequencyHz, double rateHz, std::size_t minimumFrames) {
  const double framesPerPeriod = rateHz / frequencyHz;
  const double periods = std::ceil(static_cast<double>(minimumFrames) / framesPerPeriod - 1e-9);
  const double frames = std::round(std::max(periods, 1.0) * framesPerPeriod);
  return static_cast<std::size_t>(std::max(frames, 1.0));
}

/*
 * Lays out a sweep in frequency and in time. sweepFrequencies() turns a range into the list of
 * steps, or into a message when the range makes no sense, and stepDeadline() tells when the step
 * of a given index is due. Both work out each entry from the start and its index, not from the
 * entry before, so errors do not add up along a long sweep.
 */
#include "response/SweepSchedule.h"

#include <cmath>
#include <cstdint>
#include <numeric>
#include <string>

base::Result<std::vector<double>, ResponseProblem> sweepFrequencies(const SweepRange& range) {
  const double from = range.fromHz;
  const double to = range.toHz;
  std::vector<double> frequencies;
  if (range.steps) {
    const std::size_t n = *range.steps;
    // This also keeps the divisor below, n - 1, from being zero.
    if (n < 2) {
      return base::fail(
          ResponseProblem{"--steps needs at least 2 (the first at --from, the last at --to)"});
    }
    if (n > MaxSweepSteps) {
      return base::fail(ResponseProblem{"--steps may be at most " + std::to_string(MaxSweepSteps)});
    }
    // Logarithmic steps multiply by a constant ratio, and to / from has no usable meaning with an
    // end at or below zero.
    if (range.logarithmic && (from <= 0.0 || to <= 0.0)) {
      return base::fail(ResponseProblem{"--log needs --from and --to above 0 Hz"});
    }
    frequencies.reserve(n);
    const double last = static_cast<double>(n - 1);
    for (std::size_t i = 0; i + 1 < n; ++i) {
      const double fraction = static_cast<double>(i) / last;
      // From 20 to 20000 Hz in 4 steps, the logarithmic form gives 20, 200, 2000 and the linear
      // one 20, 6680, 13340; the end is added after the loop.
      frequencies.push_back(range.logarithmic ? from * std::pow(to / from, fraction)
                                              : from + (to - from) * static_cast<double>(i) / last);
    }
    frequencies.push_back(to);  // exactly --to, whatever the rounding of the steps before it
    return frequencies;
  }
  if (!range.stepHz) {
    return base::fail(ResponseProblem{"give --steps N or --step HZ"});
  }
  if (range.logarithmic) {
    return base::fail(ResponseProblem{"--log goes with --steps, not --step"});
  }
  const double step = *range.stepHz;
  // Written as a negation so that NaN is refused too. The step is positive for falling sweeps as
  // well, as the direction comes from the two ends.
  if (!(step > 0.0)) {
    return base::fail(ResponseProblem{"--step must be above 0 Hz"});
  }
  const double span = std::abs(to - from);
  // Checked before the loop: the count must not overflow and must fit in memory.
  if (span / step + 1.0 > static_cast<double>(MaxSweepSteps)) {
    return base::fail(
        ResponseProblem{"--step gives more than " + std::to_string(MaxSweepSteps) + " steps"});
  }
  const double direction = to >= from ? 1.0 : -1.0;
  // Each step from --from by a whole number of steps, so rounding does not pile up.
  for (std::size_t i = 0;; ++i) {
    const double offset = step * static_cast<double>(i);
    // From 100 to 350 Hz by 100 this keeps 100, 200 and 300, and 350 is added after the loop, so
    // the last gap may be shorter. Stopping at equality keeps the end from appearing twice; with
    // equal ends the list is that one frequency.
    if (offset >= span) {
      break;
    }
    frequencies.push_back(from + direction * offset);
  }
  frequencies.push_back(to);
  return frequencies;
}

std::chrono::steady_clock::time_point stepDeadline(std::chrono::steady_clock::time_point start,
                                                   std::chrono::nanoseconds dwell,
                                                   std::size_t index) {
  return start + dwell * static_cast<std::int64_t>(index);
}

// The dwells repeat in turn when index runs past their number. There must be at least one, since
// their count divides index.
std::chrono::steady_clock::time_point stepDeadline(std::chrono::steady_clock::time_point start,
                                                   std::span<const std::chrono::nanoseconds> dwells,
                                                   std::size_t index) {
  if (dwells.size() == 1) {
    return stepDeadline(start, dwells.front(), index);
  }
  // With dwells of 1, 2 and 3 s, index 4 is pass 1, position 1: one full pass of 6 s plus the 1 s
  // dwell before it, so 7 s after start.
  const std::size_t pass = index / dwells.size();
  const std::size_t within = index % dwells.size();
  const auto passLength =
      std::accumulate(dwells.begin(), dwells.end(), std::chrono::nanoseconds{0});
  const auto before =
      std::accumulate(dwells.begin(), dwells.begin() + static_cast<std::ptrdiff_t>(within),
                      std::chrono::nanoseconds{0});
  return start + passLength * static_cast<std::int64_t>(pass) + before;
}

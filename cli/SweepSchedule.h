// The frequencies and times of a sweep's steps, worked out before the first report is sent.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <variant>
#include <vector>

struct SweepRange {
  double fromHz = 0.0;
  double toHz = 0.0;
  std::optional<std::size_t> steps;  // the number of reports, --from and --to included
  std::optional<double> stepHz;      // the distance between two reports
  bool logarithmic = false;
};

// One pass's frequencies: the first is fromHz and the last is exactly toHz. With stepHz the
// frequencies go from fromHz towards toHz in steps of stepHz, and toHz ends the pass even where it
// is closer than one step to the one before. Logarithmic passes (steps only) grow by the same
// ratio each step and need two frequencies above 0. The text says why a range is refused.
std::variant<std::vector<double>, std::string> sweepFrequencies(const SweepRange& range);

// The deadline of step `index` (counted over all repeats) is start + index * dwell: absolute, so
// a late step does not delay the ones after it.
std::chrono::steady_clock::time_point stepDeadline(std::chrono::steady_clock::time_point start,
                                                   std::chrono::nanoseconds dwell,
                                                   std::size_t index);

// The most reports one sweep may send, so a mistyped --step cannot fill memory.
inline constexpr std::size_t MaxSweepSteps = 10'000'000;

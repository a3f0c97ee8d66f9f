// The frequencies of a stepped run's steps (tivolanctl sweep and response, the response window),
// worked out before the first report is sent.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "base/Result.h"
#include "response/ResponseProblem.h"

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
// ratio each step and need two frequencies above 0. The problem says why a range is refused.
base::Result<std::vector<double>, ResponseProblem> sweepFrequencies(const SweepRange& range);

// The most reports one sweep may send, so a mistyped --step cannot fill memory.
inline constexpr std::size_t MaxSweepSteps = 10'000'000;

// When each step of a stepped run is due, from the run's start: absolute, so a late step does not
// delay the ones after it. tivolanctl sweep and the SCPI daemon's sweeps and lists both keep it.
// Step `index` counts over all repeats; with one dwell for every step it is due at index * dwell.
std::chrono::steady_clock::time_point stepDeadline(std::chrono::steady_clock::time_point start,
                                                   std::chrono::nanoseconds dwell,
                                                   std::size_t index);
// With a dwell for each step of a pass (a list's), step `index` of repeated passes is due once the
// dwells of every step before it have passed. One dwell is the schedule above. dwells is not empty.
std::chrono::steady_clock::time_point stepDeadline(std::chrono::steady_clock::time_point start,
                                                   std::span<const std::chrono::nanoseconds> dwells,
                                                   std::size_t index);

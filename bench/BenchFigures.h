// What every measuring program of bench/ prints, and the statistics they share. Each figure is
// one "name value" line on standard output; tivolan_bench_all collects them over repeated runs.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string_view>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

inline void printFigure(std::string_view name, double value) {
  std::printf("%.*s %.6g\n", static_cast<int>(name.size()), name.data(), value);
  std::fflush(stdout);
}

// The nearest-rank percentile of samples (fraction 0.5 is the median); 0 without samples.
inline double percentile(std::vector<double> samples, double fraction) {
  if (samples.empty()) {
    return 0.0;
  }
  const auto rank = static_cast<std::size_t>(fraction * static_cast<double>(samples.size() - 1));
  std::nth_element(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(rank),
                   samples.end());
  return samples[rank];
}

inline double microsecondsBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::micro>(to - from).count();
}

}  // namespace bench

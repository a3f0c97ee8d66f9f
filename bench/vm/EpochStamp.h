// Wall-clock stamps in the virtual generator's log format, "<epoch seconds>.<microseconds>", so
// that what a measuring program prints can be set against the generator's PLUG and UNPLUG lines.
#pragma once

#include <time.h>

#include <cstdio>
#include <string_view>

namespace bench {

// Prints "<epoch.µs> <event> <detail>" (no detail: no trailing space) and flushes, so that a line
// reaches the file the guest script watches at once.
inline void printStamped(std::string_view event, std::string_view detail = {}) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  constexpr long NanosPerMicro = 1000;
  const std::string_view separator = detail.empty() ? "" : " ";
  std::printf("%lld.%06ld %.*s%.*s%.*s\n", static_cast<long long>(now.tv_sec),
              now.tv_nsec / NanosPerMicro, static_cast<int>(event.size()), event.data(),
              static_cast<int>(separator.size()), separator.data(), static_cast<int>(detail.size()),
              detail.empty() ? "" : detail.data());
  std::fflush(stdout);
}

// CPU time so far in microseconds, of the whole process or of the calling thread: what a reader
// spends on each report, to set beside the rate it reaches.
inline double cpuMicroseconds(clockid_t clock) {
  timespec cpu{};
  clock_gettime(clock, &cpu);
  return static_cast<double>(cpu.tv_sec) * 1e6 + static_cast<double>(cpu.tv_nsec) / 1e3;
}
inline double processCpuMicroseconds() {
  return cpuMicroseconds(CLOCK_PROCESS_CPUTIME_ID);
}
inline double threadCpuMicroseconds() {
  return cpuMicroseconds(CLOCK_THREAD_CPUTIME_ID);
}

}  // namespace bench

// The measuring window of an absorption run, the same for the bare read loop and the panel. It
// opens at the first input report read, so that a reader's start-up never counts, and closes when
// the stream has ended (no report for StreamEndSilence; the window then ends at the last report)
// or, at the latest, once its length has passed. A count-limited stream thus sets how long a run
// measures, and both readers are measured over the same kind of stream from its first report to
// its last.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "bench/BenchFigures.h"
#include "bench/vm/EpochStamp.h"

namespace bench {

// A count as a "name value" line, whole however large: the guest script reckons with it.
inline void printCount(std::string_view name, std::uint64_t count) {
  std::printf("%.*s %llu\n", static_cast<int>(name.size()), name.data(),
              static_cast<unsigned long long>(count));
  std::fflush(stdout);
}

// Longer than any pause of a running stream under emulation, yet short beside a run.
inline constexpr std::chrono::seconds StreamEndSilence{1};

class AbsorptionWindow {
 public:
  explicit AbsorptionWindow(std::chrono::duration<double> limit) : limit_(limit) {}

  // Called after every read, from the reading thread, with whether it gave a report; reads that
  // time out let the window see the stream's end. True once the window has closed.
  bool afterRead(bool gotReport) {
    if (closed_) {
      return true;
    }
    const Clock::time_point now = Clock::now();
    if (!opened_) {
      if (gotReport) {
        opened_ = true;
        openedAt_ = lastReportAt_ = now;
        cpuAtOpen_ = processCpuMicroseconds();
        threadCpuAtOpen_ = threadCpuMicroseconds();
      }
      return false;
    }
    if (gotReport) {
      // The first report only opens the window: a reader that has returned from its n-th read
      // has taken in n - 1 reports since, whether it reads them (the bare loop) or has handled
      // them on the window's thread (the panel, whose input thread waits for that).
      ++reports_;
      lastReportAt_ = now;
    }
    if (now - lastReportAt_ >= StreamEndSilence) {
      close(lastReportAt_);
    } else if (now - openedAt_ >= limit_) {
      endedByLimit_ = true;
      close(now);
    }
    return closed_;
  }

  bool opened() const { return opened_; }

  // "<epoch.µs> ABSORBED", then "name value" lines as the benchmarks of bench/ print them.
  void printFigures() const {
    printStamped("ABSORBED");
    printCount("absorb_reports", reports_);
    printFigure("absorb_seconds", seconds_);
    printFigure("absorb_ended_by_limit", endedByLimit_ ? 1.0 : 0.0);
    printFigure("absorb_cpu_us_per_report", perReport(cpuMicroseconds_));
    printFigure("absorb_reader_thread_cpu_us_per_report", perReport(threadCpuMicroseconds_));
    // Last: the line a waiting script looks for.
    printFigure("absorb_reports_per_s",
                seconds_ > 0.0 ? static_cast<double>(reports_) / seconds_ : 0.0);
  }

 private:
  void close(Clock::time_point end) {
    closed_ = true;
    seconds_ = std::chrono::duration<double>(end - openedAt_).count();
    // Up to now: the silence that ended the window costs a waiting reader next to nothing.
    cpuMicroseconds_ = processCpuMicroseconds() - cpuAtOpen_;
    threadCpuMicroseconds_ = threadCpuMicroseconds() - threadCpuAtOpen_;
  }

  double perReport(double total) const {
    return reports_ > 0 ? total / static_cast<double>(reports_) : 0.0;
  }

  std::chrono::duration<double> limit_;
  bool opened_ = false;
  bool closed_ = false;
  bool endedByLimit_ = false;
  Clock::time_point openedAt_;
  Clock::time_point lastReportAt_;
  double cpuAtOpen_ = 0.0;
  // The reading thread's own share: the panel's input thread, or all of the bare loop.
  double threadCpuAtOpen_ = 0.0;
  double threadCpuMicroseconds_ = 0.0;
  std::uint64_t reports_ = 0;
  double seconds_ = 0.0;
  double cpuMicroseconds_ = 0.0;
};

}  // namespace bench

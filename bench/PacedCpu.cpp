#include "bench/PacedCpu.h"

#include <sys/resource.h>

#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <cstdlib>

#include "bench/BenchFigures.h"

namespace bench {

namespace {

using namespace std::chrono_literals;

// Long enough for the stream to settle (first reports, caches, the first repaints).
constexpr auto WarmUp = 300ms;
constexpr auto MeasuringTime = 3s;

double processCpuMilliseconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto toMs = [](const timeval& time) {
    return static_cast<double>(time.tv_sec) * 1e3 + static_cast<double>(time.tv_usec) / 1e3;
  };
  return toMs(usage.ru_utime) + toMs(usage.ru_stime);
}

void runEventLoopFor(std::chrono::milliseconds duration) {
  QEventLoop loop;
  QTimer::singleShot(duration, &loop, &QEventLoop::quit);
  loop.exec();
}

}  // namespace

double pacedRateArgument(int argc, char** argv) {
  if (argc < 2) {
    return 0.0;
  }
  const double rate = std::strtod(argv[1], nullptr);
  return rate > 0.0 ? rate : 0.0;
}

void measurePacedCpu(const std::function<std::size_t()>& reportsSoFar,
                     const std::function<std::size_t()>& paintsSoFar) {
  runEventLoopFor(WarmUp);
  const std::size_t reportsAtStart = reportsSoFar();
  const std::size_t paintsAtStart = paintsSoFar ? paintsSoFar() : 0;
  const double cpuAtStart = processCpuMilliseconds();
  const auto start = Clock::now();
  runEventLoopFor(MeasuringTime);
  const double cpu = processCpuMilliseconds() - cpuAtStart;
  const std::size_t reports = reportsSoFar() - reportsAtStart;
  const std::size_t paints = paintsSoFar ? paintsSoFar() - paintsAtStart : 0;
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  printFigure("paced_cpu_ms_per_s", cpu / seconds);
  printFigure("paced_reports_per_s", static_cast<double>(reports) / seconds);
  if (paintsSoFar) {
    printFigure("paced_paints_per_s", static_cast<double>(paints) / seconds);
  }
}

}  // namespace bench

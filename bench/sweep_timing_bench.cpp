// tivolanctl's sweep timing over a simulated generator that answers every report: how late each
// step's write begins against its absolute deadline at 10 ms dwell. Prints the median, p99 and
// worst lateness; the target is p99 at most 1 ms on a native build. The floor, measured first in
// the same process: a thread that only sleeps until the same deadlines, i.e. how late the
// system's timers wake anyone.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchFigures.h"
#include "cli/GeneratorSession.h"
#include "cli/SweepRunner.h"
#include "cli/Tool.h"
#include "device/hid/sim/SimulatedBackend.h"
#include "loop/MainLoop.h"
#include "protocol/GeneratorIdentity.h"
#include "protocol/GeneratorReading.h"
#include "response/SweepSchedule.h"

namespace {

constexpr std::size_t Steps = 500;
constexpr auto Dwell = std::chrono::milliseconds(10);

void printLateness(const char* prefix, const std::vector<double>& latenessMs) {
  const std::string name(prefix);
  bench::printFigure(name + "_median_ms", bench::percentile(latenessMs, 0.5));
  bench::printFigure(name + "_p99_ms", bench::percentile(latenessMs, 0.99));
  bench::printFigure(name + "_max_ms", bench::percentile(latenessMs, 1.0));
}

std::vector<double> timerWakeLatenessMs() {
  std::vector<double> latenessMs;
  const auto start = bench::Clock::now();
  for (std::size_t step = 1; step <= Steps; ++step) {
    const auto deadline = start + Dwell * static_cast<int>(step);
    std::this_thread::sleep_until(deadline);
    latenessMs.push_back(
        std::chrono::duration<double, std::milli>(bench::Clock::now() - deadline).count());
  }
  return latenessMs;
}

}  // namespace

int main() {
  const std::vector<double> timerLatenessMs = timerWakeLatenessMs();

  hid::SimulatedBackend sim;
  hid::SimulatedBackend::DeviceProfile profile;
  profile.vendorId = GenVendorId;
  profile.productId = GenProductId;
  profile.productString = GeneratorProductName(u" Tivolan DDS");
  profile.echo = true;
  sim.plug(profile);

  MainLoop loop(makeSystemWaiter());
  GeneratorSession session(sim.sharedHandle(), sim.makeChangeSource(), loop, GeneratorChoice{});
  if (const auto bound = session.bind(); !bound) {
    std::fprintf(stderr, "sweep_timing_bench: %s\n", bound.problem().text.c_str());
    return 1;
  }
  const auto frequencies = sweepFrequencies({100.0, 10'000.0, Steps, {}, false}).value();
  BothGenerators settings;
  settings[1] = panelStartupSettings(1);
  settings[2] = panelStartupSettings(2);

  std::vector<double> latenessMs;
  auto clock = makeLoopSweepClock(loop, session);
  const SweepOutcome outcome = runSweep(
      frequencies, 1, Dwell, *clock,
      [&](double hz) {
        settings[1].frequencyHz = hz;
        return session.write(outputReport(settings)).ok();
      },
      [&](const SweepStep& step) {
        latenessMs.push_back(
            std::chrono::duration<double, std::milli>(step.actual - step.scheduled).count());
      });
  if (outcome.end != SweepEnd::Completed || latenessMs.size() != Steps) {
    std::fprintf(stderr, "sweep_timing_bench: the sweep did not complete\n");
    return 1;
  }
  printLateness("sweep_timer", timerLatenessMs);
  printLateness("sweep_write", latenessMs);
  bench::printFigure("sweep_answers", static_cast<double>(session.reportCount()));
  return 0;
}

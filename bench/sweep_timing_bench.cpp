// tivolanctl's sweep timing over a simulated generator that answers every report: how late each
// step's write begins against its absolute deadline at 10 ms dwell. Prints the median, p99 and
// worst lateness; the target is p99 at most 1 ms on a native build.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "cli/CliEventLoop.h"
#include "cli/GeneratorReading.h"
#include "cli/GeneratorSession.h"
#include "cli/SweepRunner.h"
#include "cli/SweepSchedule.h"
#include "cli/Tool.h"
#include "device/hid/sim/SimulatedBackend.h"
#include "protocol/GeneratorIdentity.h"

namespace {

constexpr std::size_t Steps = 500;
constexpr auto Dwell = std::chrono::milliseconds(10);

double percentile(std::vector<double> sorted, double fraction) {
  std::sort(sorted.begin(), sorted.end());
  const auto index = static_cast<std::size_t>(fraction * static_cast<double>(sorted.size() - 1));
  return sorted[index];
}

}  // namespace

int main() {
  hid::SimulatedBackend sim;
  hid::SimulatedBackend::DeviceProfile profile;
  profile.vendorId = GenVendorId;
  profile.productId = GenProductId;
  profile.productString = GeneratorProductName(u" Tivolan DDS");
  profile.echo = true;
  sim.plug(profile);

  CliEventLoop loop(makeSystemWaiter());
  GeneratorSession session(sim.sharedHandle(), sim.makeChangeSource(), loop, std::nullopt);
  if (const auto problem = session.bind()) {
    std::fprintf(stderr, "sweep_timing_bench: %s\n", problem->c_str());
    return 1;
  }
  const auto frequencies =
      std::get<std::vector<double>>(sweepFrequencies({100.0, 10'000.0, Steps, {}, false}));
  BothGenerators settings;
  settings[1] = panelStartupSettings(1);
  settings[2] = panelStartupSettings(2);

  std::vector<double> latenessMs;
  auto clock = makeLoopSweepClock(loop, session);
  const SweepOutcome outcome = runSweep(
      frequencies, 1, Dwell, *clock,
      [&](double hz) {
        settings[1].frequencyHz = hz;
        return session.write(outputReport(settings));
      },
      [&](const SweepStep& step) {
        latenessMs.push_back(
            std::chrono::duration<double, std::milli>(step.actual - step.scheduled).count());
      });
  if (outcome.end != SweepEnd::Completed || latenessMs.size() != Steps) {
    std::fprintf(stderr, "sweep_timing_bench: the sweep did not complete\n");
    return 1;
  }
  std::printf("sweep step lateness at %lld ms dwell, %zu steps, %llu answers served:\n",
              static_cast<long long>(Dwell.count()), Steps,
              static_cast<unsigned long long>(session.reportCount()));
  std::printf("  median %.3f ms  p99 %.3f ms  max %.3f ms\n", percentile(latenessMs, 0.5),
              percentile(latenessMs, 0.99), percentile(latenessMs, 1.0));
  return 0;
}

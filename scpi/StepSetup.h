// What a generator steps through after INITiate: a sweep (start, stop, points, spacing, dwell,
// direction, count) or a list of frequencies with their dwells, and which of them its
// FREQuency:MODE arms. Plain values: the executor keeps one for each generator, a Sequencer runs
// it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "base/Result.h"

namespace scpi {

enum class FrequencyMode { Fixed, Sweep, List };
enum class SweepSpacing { Linear, Logarithmic };

// The bounds a client's sweep and list stay within, so one line cannot fill memory or the loop.
inline constexpr std::size_t MinSweepPoints = 2;
inline constexpr std::size_t MaxSweepPoints = 100'000;
inline constexpr std::size_t MaxSweepCount = 10'000;
inline constexpr std::size_t MaxListPoints = 1'000;
// The shortest dwell the daemon's loop keeps to: below it, a step's own write and the other
// clients' lines would take most of the dwell.
inline constexpr double MinDwellSeconds = 0.001;
inline constexpr double MaxDwellSeconds = 3600.0;

struct SweepSetup {
  double startHz = 100.0;
  double stopHz = 10'000.0;
  std::size_t points = 11;
  SweepSpacing spacing = SweepSpacing::Linear;
  double dwellSeconds = 0.01;
  bool down = false;      // DIRection DOWN: from STOP to STARt
  std::size_t count = 1;  // passes
  bool operator==(const SweepSetup&) const = default;
};

struct ListSetup {
  std::vector<double> frequenciesHz;
  // One dwell for every point, or one per point.
  std::vector<double> dwellSeconds{0.01};
  bool operator==(const ListSetup&) const = default;
};

struct StepSetup {
  FrequencyMode mode = FrequencyMode::Fixed;
  SweepSetup sweep;
  ListSetup list;
  bool operator==(const StepSetup&) const = default;
};

// How late a run's steps went out, against their deadlines: what SWEep:LATEness? answers.
struct StepLateness {
  std::size_t steps = 0;
  double medianSeconds = 0.0;
  double maxSeconds = 0.0;
};

// Runs the armed sweeps and lists: the daemon's on its loop's timers, the tests' a fake.
class Sequencer {
 public:
  virtual ~Sequencer() = default;
  // Starts the generator's run of setup (mode Sweep or List), its first step sent at once. The
  // problem, a device-specific error's detail, says why nothing was started.
  virtual base::Result<void, std::string> start(int generator, const StepSetup& setup) = 0;
  // Ends the generator's run where it is: the generator stays at the step it was sent last.
  virtual void abort(int generator) = 0;
  virtual bool running(int generator) const = 0;
  // The lateness of the generator's latest run (the one running, or the last that ran).
  virtual StepLateness lateness(int generator) const = 0;
  // The runs that ended on a failed write since the last call, each a device-specific error's
  // detail; the list is emptied.
  virtual std::vector<std::string> takeFailures() = 0;
};

}  // namespace scpi

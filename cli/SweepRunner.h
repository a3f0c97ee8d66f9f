// Runs a sweep's steps at their deadlines. The clock is injected, so tests run a sweep without
// waiting and the benchmark measures how close each write comes to its deadline.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <vector>

#include "response/SweepSchedule.h"

class SweepClock {
 public:
  using Clock = std::chrono::steady_clock;
  virtual ~SweepClock() = default;
  virtual Clock::time_point now() = 0;
  // Returns at the deadline, true; or earlier, false, when the sweep must stop (Ctrl-C, unplug).
  virtual bool sleepUntil(Clock::time_point deadline) = 0;
};

struct SweepStep {
  std::size_t index = 0;  // from 0, counted over all repeats
  std::size_t count = 0;  // steps in the whole sweep
  double frequencyHz = 0.0;
  std::chrono::nanoseconds scheduled{0};  // the deadline, from the start
  std::chrono::nanoseconds actual{0};     // when the write began, from the start
};

enum class SweepEnd { Completed, Stopped, WriteFailed };

struct SweepOutcome {
  SweepEnd end = SweepEnd::Completed;
  std::size_t stepsSent = 0;
};

// Each step is due at its stepDeadline (response/SweepSchedule.h), the one schedule of every
// stepped run.
// Sends frequencies `repeat` times over, step k at start + k * dwell. send writes one step and
// returns false when the write failed; stepped hears of each step sent. The last step dwells too:
// a completed sweep returns at start + count * dwell.
SweepOutcome runSweep(const std::vector<double>& frequencies, std::size_t repeat,
                      std::chrono::nanoseconds dwell, SweepClock& clock,
                      const std::function<bool(double frequencyHz)>& send,
                      const std::function<void(const SweepStep&)>& stepped);

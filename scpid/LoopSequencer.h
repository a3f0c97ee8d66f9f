// The daemon's sweeps and lists, on its loop's timers: each generator's run sends its steps at
// the deadlines of the one schedule tivolanctl sweep keeps (response/SweepSchedule.h), absolute
// from the run's start, so a late step does not delay the next. Each step is one report: the
// generator's frequency changed, everything else as the generator reports it, so the other
// generator's run and a client's FUNCtion or OUTPut in between are kept. A run ends once its last
// step has dwelt (a finished sweep leaves the generator at its last point); the log then gives
// its lateness, as SWEep:LATEness? does. Everything runs on the loop's thread.
#pragma once

#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "loop/MainLoop.h"
#include "protocol/GenState.h"
#include "scpi/Instrument.h"
#include "scpi/StepSetup.h"

class LoopSequencer final : public scpi::Sequencer {
 public:
  // runEnded hears of each run that ends by itself (its last dwell over, or a failed write): the
  // daemon then goes on with the lines that wait for it.
  LoopSequencer(MainLoop& loop, scpi::Instrument& instrument,
                std::function<void(const std::string&)> log, std::function<void()> runEnded);
  ~LoopSequencer() override;
  LoopSequencer(const LoopSequencer&) = delete;
  LoopSequencer& operator=(const LoopSequencer&) = delete;

  base::Result<void, std::string> start(int generator, const scpi::StepSetup& setup) override;
  void abort(int generator) override;
  bool running(int generator) const override;
  scpi::StepLateness lateness(int generator) const override;
  std::vector<std::string> takeFailures() override;

 private:
  struct Run {
    bool active = false;
    std::vector<double> frequenciesHz;             // one pass
    std::vector<std::chrono::nanoseconds> dwells;  // one, or one per step of a pass
    std::size_t steps = 0;                         // over every pass
    std::size_t next = 0;
    MainLoop::Clock::time_point start;
    std::optional<MainLoop::TimerId> timer;
    std::vector<std::chrono::nanoseconds> lateness;  // of each step sent
  };
  Run& runOf(int generator) { return runs_.at(static_cast<std::size_t>(generator - 1)); }
  const Run& runOf(int generator) const {
    return runs_.at(static_cast<std::size_t>(generator - 1));
  }
  // Sends the generator's next step; false when its report could not be written.
  bool sendStep(int generator);
  void stepDue(int generator);
  void end(int generator, const std::string& how);

  MainLoop& loop_;
  scpi::Instrument& instrument_;
  std::function<void(const std::string&)> log_;
  std::function<void()> runEnded_;
  std::array<Run, GenCount> runs_;
  std::vector<std::string> failures_;
};

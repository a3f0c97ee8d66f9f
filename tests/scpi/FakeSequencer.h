// A sequencer for the executor's tests: it records what it is asked to start and abort, and runs
// until the test ends the run.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "scpi/StepSetup.h"

class FakeSequencer final : public scpi::Sequencer {
 public:
  base::Result<void, std::string> start(int generator, const scpi::StepSetup& setup) override {
    if (refusal) {
      return base::fail(*refusal);
    }
    started.emplace_back(generator, setup);
    runningNow.at(static_cast<std::size_t>(generator - 1)) = true;
    return {};
  }
  void abort(int generator) override {
    aborted.push_back(generator);
    finish(generator);
  }
  bool running(int generator) const override {
    return runningNow.at(static_cast<std::size_t>(generator - 1));
  }
  scpi::StepLateness lateness(int generator) const override {
    return latenessOf.at(static_cast<std::size_t>(generator - 1));
  }
  std::vector<std::string> takeFailures() override { return std::exchange(failures, {}); }

  void finish(int generator) { runningNow.at(static_cast<std::size_t>(generator - 1)) = false; }

  std::vector<std::pair<int, scpi::StepSetup>> started;
  std::vector<int> aborted;
  std::array<bool, 2> runningNow{};
  std::array<scpi::StepLateness, 2> latenessOf{};
  std::vector<std::string> failures;
  std::optional<std::string> refusal;  // start() refuses with this detail
};

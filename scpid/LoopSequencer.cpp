/*
 * Plays a sweep or a list as a chain of one-shot timers on the loop. start() works out the
 * frequencies and dwells and sends the first step at once; each sendStep() that succeeds arms the
 * timer for the following deadline, where stepDue() sends the next step or ends the run. A
 * generator's Run stays in its slot after it has ended, so its lateness can still be asked until
 * the next start() replaces it.
 */
#include "scpid/LoopSequencer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <utility>

#include "protocol/GeneratorReading.h"
#include "protocol/ReportLayout.h"
#include "response/SweepSchedule.h"

namespace {

using Clock = MainLoop::Clock;

// Rounds rather than truncates, so a product that lands just below a whole number does not lose a
// nanosecond.
std::chrono::nanoseconds nanosecondsOf(double seconds) {
  return std::chrono::nanoseconds(static_cast<std::int64_t>(std::llround(seconds * 1e9)));
}

double secondsOf(std::chrono::nanoseconds duration) {
  return std::chrono::duration<double>(duration).count();
}

std::string sixDecimals(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6f", value);
  return text;
}

}  // namespace

LoopSequencer::LoopSequencer(MainLoop& loop, scpi::Instrument& instrument,
                             std::function<void(const std::string&)> log,
                             std::function<void()> runEnded)
    : loop_(loop), instrument_(instrument), log_(std::move(log)), runEnded_(std::move(runEnded)) {}

// The timers' callbacks hold this object's address, so none may stay armed after it. Runs cut off
// here are not logged, and runEnded_ is not called.
LoopSequencer::~LoopSequencer() {
  for (Run& run : runs_) {
    if (run.timer) {
      loop_.cancel(*run.timer);
    }
  }
}

// Everything that can be refused is checked on a local Run first, so a bad setup leaves a run
// already under way untouched.
base::Result<void, std::string> LoopSequencer::start(int generator, const scpi::StepSetup& setup) {
  Run run;
  std::size_t passes = 1;
  if (setup.mode == scpi::FrequencyMode::Sweep) {
    const scpi::SweepSetup& sweep = setup.sweep;
    SweepRange range;
    range.fromHz = sweep.down ? sweep.stopHz : sweep.startHz;
    range.toHz = sweep.down ? sweep.startHz : sweep.stopHz;
    range.steps = sweep.points;
    range.logarithmic = sweep.spacing == scpi::SweepSpacing::Logarithmic;
    auto frequencies = sweepFrequencies(range);
    if (!frequencies) {
      return base::fail(frequencies.problem().message);
    }
    run.frequenciesHz = std::move(*frequencies);
    run.dwells = {nanosecondsOf(sweep.dwellSeconds)};
    passes = sweep.count;
  } else if (setup.mode == scpi::FrequencyMode::List) {
    run.frequenciesHz = setup.list.frequenciesHz;
    for (const double seconds : setup.list.dwellSeconds) {
      run.dwells.push_back(nanosecondsOf(seconds));
    }
  } else {
    return base::fail(std::string("the generator is in FIXed mode"));
  }
  for (const double hz : run.frequenciesHz) {
    // A logarithmic step may round past a STOP at the top of the range.
    if (!FrequencyFitsReport(hz)) {
      return base::fail(std::string("a step of ") + sixDecimals(hz) +
                        " Hz does not fit the report");
    }
  }
  // Must come before the slot is overwritten: the old run's timer id is lost with it, and its
  // timer would then fire into the new run.
  abort(generator);
  // A sweep of 5 points with a count of 3 makes 15 steps; a list is played once.
  run.steps = run.frequenciesHz.size() * passes;
  run.active = true;
  run.start = Clock::now();
  runOf(generator) = std::move(run);
  log_(std::string("SOURce") + std::to_string(generator) + ": run of " +
       std::to_string(runOf(generator).steps) + " steps started");
  // A first step that fails is told to the caller alone: it goes neither through end() nor into
  // failures_, and runEnded_ is not called.
  if (!sendStep(generator)) {
    Run& failed = runOf(generator);
    failed.active = false;
    return base::fail("the first step's report could not be written");
  }
  return {};
}

bool LoopSequencer::sendStep(int generator) {
  Run& run = runOf(generator);
  const auto deadline = stepDeadline(run.start, run.dwells, run.next);
  // The frequencies of one pass repeat: with 3 of them, step index 4 takes the one at index 1.
  const double hz = run.frequenciesHz[run.next % run.frequenciesHz.size()];
  // Taken before the generator is asked for its state, so it tells how late the step began, not
  // how long its report took. A step sent early counts as zero.
  run.lateness.push_back(std::max(Clock::now() - deadline, Clock::duration::zero()));
  const auto state = instrument_.state();
  if (!state) {
    return false;
  }
  const auto merged = mergeChange(*state, SettingsChange{generator, {}, {}, hz}, false);
  if (!merged || !instrument_.send(outputReport(*merged))) {
    return false;
  }
  // Advanced only after the write, so on a failure next + 1 is still the number of the step that
  // failed. With 3 steps of 0.5 s the timer is set for 0.5, 1.0 and 1.5 s after the start, and at
  // the last one next equals steps.
  ++run.next;
  // The last step dwells too: the run ends when that dwell is over.
  run.timer = loop_.at(stepDeadline(run.start, run.dwells, run.next),
                       [this, generator] { stepDue(generator); });
  return true;
}

void LoopSequencer::stepDue(int generator) {
  Run& run = runOf(generator);
  // The timer has fired, so its id is dropped before anything below can lead to abort(), which
  // would cancel it.
  run.timer.reset();
  if (!run.active) {
    return;
  }
  if (run.next == run.steps) {
    end(generator, "finished");
    return;
  }
  if (!sendStep(generator)) {
    std::string failure = "SOURce";
    failure += std::to_string(generator);
    failure += ": the report of step ";
    failure += std::to_string(run.next + 1);
    failure += " could not be written; the run ended";
    // Queued before end(), so that takeFailures() already has it when runEnded_ is called.
    failures_.push_back(failure);
    end(generator,
        std::string("ended: step ") + std::to_string(run.next + 1) + " could not be written");
  }
}

void LoopSequencer::end(int generator, const std::string& how) {
  Run& run = runOf(generator);
  // Cleared before the callback, which thus finds running() false and may start a new run in this
  // slot; nothing here touches the run after it.
  run.active = false;
  const scpi::StepLateness late = lateness(generator);
  log_(std::string("SOURce") + std::to_string(generator) + ": run " + how + " after " +
       std::to_string(run.next) + " of " + std::to_string(run.steps) + " steps; lateness median " +
       sixDecimals(late.medianSeconds) + " s, max " + sixDecimals(late.maxSeconds) + " s");
  if (runEnded_) {
    runEnded_();
  }
}

// Does nothing for a generator without a run. An active one goes through end(), so runEnded_ hears
// of an abort too.
void LoopSequencer::abort(int generator) {
  Run& run = runOf(generator);
  if (run.timer) {
    loop_.cancel(*run.timer);
    run.timer.reset();
  }
  if (run.active) {
    end(generator, "aborted");
  }
}

bool LoopSequencer::running(int generator) const {
  return runOf(generator).active;
}

// Sorts a copy, since the run may still be adding to its own. An even number of steps takes the
// mean of the middle two: 1, 2, 4 and 10 ms give a median of 3 ms.
scpi::StepLateness LoopSequencer::lateness(int generator) const {
  std::vector<std::chrono::nanoseconds> sorted = runOf(generator).lateness;
  scpi::StepLateness late;
  late.steps = sorted.size();
  if (sorted.empty()) {
    return late;
  }
  std::sort(sorted.begin(), sorted.end());
  const std::size_t middle = sorted.size() / 2;
  const auto median =
      sorted.size() % 2 == 1 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
  late.medianSeconds = secondsOf(median);
  late.maxSeconds = secondsOf(sorted.back());
  return late;
}

std::vector<std::string> LoopSequencer::takeFailures() {
  return std::exchange(failures_, {});
}

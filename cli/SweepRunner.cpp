#include "cli/SweepRunner.h"

#include "response/SweepSchedule.h"

SweepOutcome runSweep(const std::vector<double>& frequencies, std::size_t repeat,
                      std::chrono::nanoseconds dwell, SweepClock& clock,
                      const std::function<bool(double frequencyHz)>& send,
                      const std::function<void(const SweepStep&)>& stepped) {
  SweepOutcome outcome;
  const std::size_t count = frequencies.size() * repeat;
  const auto start = clock.now();
  for (std::size_t index = 0; index < count; ++index) {
    const auto deadline = stepDeadline(start, dwell, index);
    if (index > 0 && !clock.sleepUntil(deadline)) {
      outcome.end = SweepEnd::Stopped;
      return outcome;
    }
    SweepStep step;
    step.index = index;
    step.count = count;
    step.frequencyHz = frequencies[index % frequencies.size()];
    step.scheduled = deadline - start;
    step.actual = clock.now() - start;
    if (!send(step.frequencyHz)) {
      outcome.end = SweepEnd::WriteFailed;
      return outcome;
    }
    ++outcome.stepsSent;
    if (stepped) {
      stepped(step);
    }
  }
  // The last step dwells like the others before the sweep ends (and --restore sends).
  clock.sleepUntil(stepDeadline(start, dwell, count));
  return outcome;
}

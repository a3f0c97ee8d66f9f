/*
 * Sweeps one generator's frequency through a list worked out before any device is opened. The
 * session's last known settings become the base of each report, so a step replaces one frequency
 * and sends the rest along unchanged. The step runner owns the timing and calls back into this
 * code to write a step and then to print it. Restoring comes before the outcome is judged, so it
 * also follows an interrupted sweep or a failed write.
 */
#include "cli/SweepCommand.h"

#include <chrono>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "text/JsonWriter.h"
#include "cli/Output.h"
#include "cli/SweepRunner.h"
#include "response/SweepSchedule.h"
#include "cli/ToolSession.h"
#include "protocol/GeneratorReading.h"

int runSweep(const Invocation& invocation, ToolContext& context) {
  const SweepRequest& request = invocation.sweep;
  const auto frequencies = sweepFrequencies(request.range).value();
  // The whole list is checked before the session opens, so a sweep that cannot be finished sends
  // nothing at all.
  for (const double hz : frequencies) {
    // A logarithmic step may round past a --to at the top of the range.
    if (!FrequencyFitsReport(hz)) {
      context.err << ProgramName << ": a step of " << fixedText(hz, 6)
                  << " Hz is out of range (0 to 4294967.295 Hz)\n";
      return ExitUsage;
    }
  }
  BoundTool tool = openSession(invocation, context);
  GeneratorSession& session = *tool.session;
  if (const auto bound = session.bind(); !bound) {
    return toolFailure(context, bound.problem().text);
  }
  // Everything but the swept generator's frequency stays as the generator reports it.
  auto before = settingsToChange(invocation, session, SettingsChange{request.gen, {}, {}, {}});
  if (!before) {
    return toolFailure(context, before.problem());
  }
  // One copy stays untouched for the restore, while the other is changed by each step.
  const BothGenerators original = *before;
  BothGenerators current = original;

  auto clock = context.makeSweepClock ? context.makeSweepClock(*tool.loop, session)
                                      : makeLoopSweepClock(*tool.loop, session);
  // Only the frequency changes between steps, but outputReport takes the settings of both
  // generators, so the other one's are sent again each time.
  const auto send = [&](double hz) {
    current[request.gen].frequencyHz = hz;
    return session.write(outputReport(current)).ok();
  };
  // Called after a successful write only. The index counts from 0 and the output from 1, so index
  // 0 of 15 prints as step 1/15.
  const auto stepped = [&](const SweepStep& step) {
    const double seconds = std::chrono::duration<double>(step.actual).count();
    if (invocation.json) {
      JsonWriter json;
      json.beginObject();
      json.key("step").value(std::uint64_t{step.index + 1});
      json.key("steps").value(std::uint64_t{step.count});
      json.key("time_s").value(seconds);
      json.key("scheduled_s").value(std::chrono::duration<double>(step.scheduled).count());
      json.key("frequency_hz").value(step.frequencyHz);
      json.endObject();
      context.out << json.text() << '\n';
    } else {
      context.out << fixedText(seconds, 6) << " s  step " << step.index + 1 << "/" << step.count
                  << "  " << fixedText(step.frequencyHz, 3) << " Hz\n";
    }
    context.out.flush();
  };
  const SweepOutcome outcome =
      ::runSweep(frequencies, request.repeat, request.dwell, *clock, send, stepped);

  // A failed restore returns here and its message replaces the sweep's own outcome, even that of a
  // completed sweep.
  if (request.restore && !session.lostGenerator()) {
    if (!session.write(outputReport(original))) {
      return toolFailure(context, "the state from before the sweep could not be sent back");
    }
  }
  const std::size_t total = frequencies.size() * request.repeat;
  switch (outcome.end) {
    case SweepEnd::Completed:
      return ExitOk;
    case SweepEnd::WriteFailed:
      // stepsSent leaves out the step that failed: after 4 good writes the message names step 5.
      return toolFailure(context, "the report of step " + std::to_string(outcome.stepsSent + 1) +
                                      " could not be written");
    case SweepEnd::Stopped:
      break;
  }
  const std::string where =
      " after step " + std::to_string(outcome.stepsSent) + " of " + std::to_string(total);
  // Stopped covers both an unplug and an interrupt, and the session tells which it was.
  if (session.lostGenerator()) {
    return toolFailure(context, "the generator was unplugged" + where);
  }
  return toolFailure(context, "interrupted" + where);
}

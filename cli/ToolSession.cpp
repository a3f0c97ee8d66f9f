/*
 * Holds the steps that commands share around a generator session: opening it, getting a report,
 * merging a change and timing a sweep. Failures return as text for toolFailure to print, and waits
 * run the loop so that an unplug or an interrupt can end them.
 */
#include "cli/ToolSession.h"

#include <chrono>
#include <ostream>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

class LoopSweepClock final : public SweepClock {
 public:
  LoopSweepClock(MainLoop& loop, GeneratorSession& session) : loop_(loop), session_(session) {}
  Clock::time_point now() override { return Clock::now(); }
  bool sleepUntil(Clock::time_point deadline) override {
    loop_.runUntil(deadline, [&] { return session_.lostGenerator(); });
    // False for either early ending, which the sweep runner turns into Stopped.
    return !loop_.interrupted() && !session_.lostGenerator();
  }

 private:
  MainLoop& loop_;
  GeneratorSession& session_;
};

}  // namespace

int toolFailure(ToolContext& context, const std::string& message) {
  context.err << ProgramName << ": " << message << '\n';
  return ExitFailure;
}

BoundTool openSession(const Invocation& invocation, ToolContext& context) {
  BoundTool tool;
  // The session takes a reference to this loop, so the loop is made first and kept on the heap,
  // where it stays put when the BoundTool is returned.
  tool.loop = std::make_unique<MainLoop>(context.makeWaiter());
  auto changes = context.makeChanges ? context.makeChanges() : nullptr;
  tool.session = std::make_unique<GeneratorSession>(
      context.makeBackend(), std::move(changes), *tool.loop,
      GeneratorChoice{invocation.devicePath, invocation.serialNumber});
  return tool;
}

base::Result<void, std::string> awaitReport(const Invocation& invocation,
                                            GeneratorSession& session) {
  // Only a generator that does not answer the request costs the wait below.
  if (session.requestReport()) {
    return {};
  }
  const auto deadline = Clock::now() + invocation.reportTimeout;
  if (session.waitForReport(session.reportCount(), deadline)) {
    return {};
  }
  // The causes that cut a wait short are tested first; what remains is a timeout.
  if (session.lostGenerator()) {
    return base::fail(std::string("the generator was unplugged"));
  }
  if (session.loop().interrupted()) {
    return base::fail(std::string("interrupted"));
  }
  return base::fail("no report from the generator within " +
                    std::to_string(invocation.reportTimeout.count()) + " ms");
}

base::Result<BothGenerators, std::string> settingsToChange(const Invocation& invocation,
                                                           GeneratorSession& session,
                                                           const SettingsChange& change) {
  const auto heard = awaitReport(invocation, session);
  // Plain silence goes on to the merge, because --other-defaults can stand in for a missing
  // report.
  if (!heard && (session.lostGenerator() || session.loop().interrupted())) {
    return base::fail(heard.problem());
  }
  const auto merged = mergeChange(session.latestReport(), change, invocation.otherDefaults);
  if (!merged) {
    // problem() is read only when the wait failed; otherwise a fixed text opens the message.
    return base::fail((heard ? std::string("no report from the generator") : heard.problem()) +
                      ": without one the other generator's settings are unknown; use "
                      "--other-defaults to give them the panel's start-up settings (on, sine, "
                      "1000.0 Hz)");
  }
  return *merged;
}

// The clock keeps references, so the caller must destroy it before the loop and the session.
std::unique_ptr<SweepClock> makeLoopSweepClock(MainLoop& loop, GeneratorSession& session) {
  return std::make_unique<LoopSweepClock>(loop, session);
}

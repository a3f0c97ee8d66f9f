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
  tool.loop = std::make_unique<MainLoop>(context.makeWaiter());
  auto changes = context.makeChanges ? context.makeChanges() : nullptr;
  tool.session = std::make_unique<GeneratorSession>(context.makeBackend(), std::move(changes),
                                                    *tool.loop, invocation.devicePath);
  return tool;
}

std::optional<std::string> awaitReport(const Invocation& invocation, GeneratorSession& session) {
  if (session.requestReport()) {
    return std::nullopt;
  }
  const auto deadline = Clock::now() + invocation.reportTimeout;
  if (session.waitForReport(session.reportCount(), deadline)) {
    return std::nullopt;
  }
  if (session.lostGenerator()) {
    return "the generator was unplugged";
  }
  if (session.loop().interrupted()) {
    return "interrupted";
  }
  return "no report from the generator within " + std::to_string(invocation.reportTimeout.count()) +
         " ms";
}

std::variant<BothGenerators, std::string> settingsToChange(const Invocation& invocation,
                                                           GeneratorSession& session,
                                                           const SettingsChange& change) {
  std::optional<std::string> silence = awaitReport(invocation, session);
  if (silence && (session.lostGenerator() || session.loop().interrupted())) {
    return *silence;
  }
  const auto merged = mergeChange(session.latestReport(), change, invocation.otherDefaults);
  if (!merged) {
    return silence.value_or("no report from the generator") +
           ": without one the other generator's settings are unknown; use --other-defaults to "
           "give them the panel's start-up settings (on, sine, 1000.0 Hz)";
  }
  return *merged;
}

std::unique_ptr<SweepClock> makeLoopSweepClock(MainLoop& loop, GeneratorSession& session) {
  return std::make_unique<LoopSweepClock>(loop, session);
}

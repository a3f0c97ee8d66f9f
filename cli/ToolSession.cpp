#include "cli/ToolSession.h"

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

BoundTool openSession(const Invocation& invocation, ToolContext& context) {
  BoundTool tool;
  tool.loop = std::make_unique<CliEventLoop>(context.makeWaiter());
  auto changes = context.makeChanges ? context.makeChanges() : nullptr;
  tool.session = std::make_unique<GeneratorSession>(context.makeBackend(), std::move(changes),
                                                    *tool.loop, invocation.devicePath);
  return tool;
}

// The generator's state: asked for at once, or, from a generator that does not answer that
// request, its next report waited for. The text says why none came.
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

#include "scpid/ScpiDaemon.h"

#include <utility>

ScpiDaemon::ScpiDaemon(MainLoop& loop, std::unique_ptr<hid::HidBackend> backend,
                       std::unique_ptr<hid::DeviceChangeSource> changes, scpi::Identity identity,
                       std::function<void(const std::string&)> log,
                       std::chrono::milliseconds reportWait, GeneratorChoice choice,
                       std::optional<std::string> stateDirectory)
    : loop_(loop),
      instrument_(loop, std::move(backend), std::move(changes), reportWait, log, std::move(choice)),
      // A run that ends is heard of inside a step's timer or a client's line: the held lines go
      // on at the loop's next turn, never in the middle of either.
      sequencer_(loop, instrument_, log,
                 [this] {
                   loop_.soon([this, alive = std::weak_ptr<bool>(alive_)] {
                     if (alive.lock()) {
                       server_.resumeHeld();
                     }
                   });
                 }),
      memories_(std::move(stateDirectory), log),
      executor_(instrument_, std::move(identity), log, &sequencer_, &memories_),
      server_(loop, ScpiServer::Handlers{
                        [this](std::string_view line) { return answerOf(executor_.runLine(line)); },
                        [this] { executor_.lineDropped(); },
                        log,
                    }),
      vxi11_(loop, executor_, log) {}

ScpiServer::Answer ScpiDaemon::answerOf(scpi::LineRun run) {
  if (!run.held) {
    return ScpiServer::Answer(std::move(run.response));
  }
  ScpiServer::Answer held;
  held.resume = [this, line = std::move(*run.held)]() -> ScpiServer::Answer {
    if (executor_.operationsPending()) {
      return answerOf(scpi::LineRun{std::nullopt, line});
    }
    return answerOf(executor_.resumeLine(line));
  };
  return held;
}

#include "scpid/ScpiDaemon.h"

#include <utility>

namespace {

// A line's answer as a VXI-11 link takes it; a held line goes on as the raw socket's does.
vxi11::LineAnswer linkAnswerOf(ScpiServer::Answer answer) {
  if (!answer.resume) {
    return {std::move(answer.response), {}};
  }
  return {std::nullopt, [resume = std::move(answer.resume)] { return linkAnswerOf(resume()); }};
}

}  // namespace

ScpiDaemon::ScpiDaemon(MainLoop& loop, std::unique_ptr<hid::HidBackend> backend,
                       std::unique_ptr<hid::DeviceChangeSource> changes, scpi::Identity identity,
                       std::function<void(const std::string&)> log,
                       std::chrono::milliseconds reportWait, GeneratorChoice choice,
                       std::optional<std::string> stateDirectory,
                       std::chrono::milliseconds confirmWait)
    : loop_(loop),
      instrument_(loop, std::move(backend), std::move(changes), reportWait, log, std::move(choice),
                  confirmWait),
      // A run that ends is heard of inside a step's timer or a client's line: the held lines go
      // on at the loop's next turn, never in the middle of either.
      sequencer_(loop, instrument_, log, [this] { resumeSoon(); }),
      memories_(std::move(stateDirectory), log),
      executor_(instrument_, std::move(identity), log, &sequencer_, &memories_),
      server_(loop, ScpiServer::Handlers{
                        [this](std::string_view line) { return answerOf(executor_.runLine(line)); },
                        [this] { executor_.lineDropped(); },
                        log,
                    }),
      vxi11_(loop, executor_, log, [this](std::string_view line) {
        return linkAnswerOf(answerOf(executor_.runLine(line)));
      }) {
  // A write's echo may come in any report: the lines that wait for it look again.
  instrument_.onReport([this] { resumeSoon(); });
}

void ScpiDaemon::resumeSoon() {
  if (resumeAsked_) {
    return;
  }
  resumeAsked_ = true;
  loop_.soon([this, alive = std::weak_ptr<bool>(alive_)] {
    if (alive.lock()) {
      resumeAsked_ = false;
      server_.resumeHeld();
      vxi11_.resumeHeld();
    }
  });
}

ScpiServer::Answer ScpiDaemon::answerOf(scpi::LineRun run) {
  if (!run.held) {
    return ScpiServer::Answer(std::move(run.response));
  }
  // Its report's wait has an end: the line looks again then, report or not.
  if (const auto deadline = instrument_.echoDeadline(); deadline && deadline != echoTimerAt_) {
    echoTimerAt_ = deadline;
    loop_.at(*deadline, [this, alive = std::weak_ptr<bool>(alive_)] {
      if (alive.lock()) {
        resumeSoon();
      }
    });
  }
  ScpiServer::Answer held;
  held.resume = [this, line = std::move(*run.held)]() -> ScpiServer::Answer {
    return answerOf(executor_.resumeLine(line));
  };
  return held;
}

#include "cli/ResponseCommand.h"

#include <chrono>
#include <fstream>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "audio/CaptureThread.h"
#include "cli/Output.h"
#include "cli/ResponseOutput.h"
#include "cli/SweepSchedule.h"
#include "cli/ToolSession.h"
#include "measure/ResponsePoint.h"
#include "plot/BodePlotFile.h"
#include "protocol/DdsWords.h"
#include "protocol/GenState.h"
#include "protocol/ReportLayout.h"
#include "response/ResponseSequence.h"

namespace {

using Clock = std::chrono::steady_clock;

// The capture thread reads 10 ms at a time.
constexpr unsigned BlocksPerSecond = 100;
constexpr unsigned CaptureChannels = 2;
// Beyond its own length, how long a capture may take before the card counts as silent: a bound
// for a busy (or emulated) machine, not a figure.
constexpr std::chrono::seconds CaptureGrace{10};
// How long a failed write waits for the unplug it may be the first sign of.
constexpr std::chrono::seconds UnplugNoticeWait{2};

int failure(ToolContext& context, const std::string& message) {
  context.err << ProgramName << ": " << message << '\n';
  return ExitFailure;
}

// Why a measurement ends before its last step, for the user.
struct Stop {
  std::string message;
};

class ResponseRun {
 public:
  ResponseRun(const ResponseRequest& request, CliEventLoop& loop, GeneratorSession& session,
              audio::CaptureThread& capture)
      : request_(request), loop_(loop), session_(session), capture_(capture) {}

  // Measures the sequence's current step, sent already; a Stop says why it could not.
  std::variant<ResponsePoint, Stop> measure(ResponseSequence& sequence) {
    for (;;) {
      if (!settle()) {
        return Stop{};
      }
      const auto got = captureFrames(sequence.captureFrames());
      if (const auto* stop = std::get_if<Stop>(&got)) {
        return *stop;
      }
      const auto& capture = std::get<audio::Capture>(got);
      auto judgement = sequence.judge(capture.interleaved, capture.interrupted);
      switch (judgement.kind) {
        case ResponseSequence::Judgement::Kind::Measured:
          return judgement.point;
        case ResponseSequence::Judgement::Kind::Failed:
          return Stop{judgement.failure};
        case ResponseSequence::Judgement::Kind::Again:
          break;
      }
    }
  }

  // False when the user interrupts or the generator goes while waiting.
  bool settle() {
    loop_.runUntil(Clock::now() + request_.settle, [&] { return session_.lostGenerator(); });
    return !stopped();
  }

  bool stopped() const { return loop_.interrupted() || session_.lostGenerator(); }

 private:
  std::variant<audio::Capture, Stop> captureFrames(std::size_t frames) {
    capture_.request(frames);
    std::optional<audio::Capture> got;
    const auto length = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(static_cast<double>(frames) / request_.rateHz));
    loop_.runUntil(Clock::now() + length + CaptureGrace, [&] {
      if (!got) {
        got = capture_.take();
      }
      return got || capture_.failure() || session_.lostGenerator();
    });
    if (stopped()) {
      return Stop{};
    }
    if (const auto failed = capture_.failure()) {
      return Stop{*failed};
    }
    if (!got) {
      return Stop{"the capture device \"" + request_.input + "\" delivered nothing for " +
                  std::to_string(CaptureGrace.count()) + " s"};
    }
    return std::move(*got);
  }

  const ResponseRequest& request_;
  CliEventLoop& loop_;
  GeneratorSession& session_;
  audio::CaptureThread& capture_;
};

// Writes what was measured, even when the run stopped early. Empty, or why a file failed.
std::optional<std::string> writeFiles(const ResponseRequest& request,
                                      const std::vector<ResponsePoint>& points) {
  if (request.csvPath) {
    std::ofstream csv(*request.csvPath, std::ios::binary | std::ios::trunc);
    csv << responseCsv(points);
    if (!csv.flush()) {
      return "cannot write " + *request.csvPath;
    }
  }
  if (request.plotPath) {
    if (auto problem = writeBodePlot(*request.plotPath, points)) {
      return problem;
    }
  }
  return std::nullopt;
}

}  // namespace

int runResponse(const Invocation& invocation, ToolContext& context) {
  const ResponseRequest& request = invocation.response;
  const auto frequencies = std::get<std::vector<double>>(sweepFrequencies(request.range));
  for (const double hz : frequencies) {
    if (!FrequencyFitsReport(hz)) {
      context.err << ProgramName << ": a step of " << fixedText(hz, 6)
                  << " Hz is out of range (0 to 4294967.295 Hz)\n";
      return ExitUsage;
    }
  }
  // The sound card first: a wrong --input should not touch the generator.
  if (!context.makeCapture) {
    return failure(context, "this build has no sound-card capture");
  }
  auto opened = context.makeCapture()->open(
      audio::CaptureFormat{request.input, request.rateHz, CaptureChannels});
  if (const auto* refusal = std::get_if<std::string>(&opened)) {
    return failure(context, *refusal);
  }

  BoundTool tool = openSession(invocation, context);
  GeneratorSession& session = *tool.session;
  if (const auto bound = session.bind(); !bound) {
    return failure(context, bound.problem().text);
  }
  // Everything but the driven generator stays as the generator reports it.
  auto before = settingsToChange(invocation, session, SettingsChange{request.gen, {}, {}, {}});
  if (const auto* refusal = std::get_if<std::string>(&before)) {
    return failure(context, *refusal);
  }
  const BothGenerators original = std::get<BothGenerators>(before);
  BothGenerators current = original;
  current[request.gen].running = true;
  current[request.gen].ctrlWord = cwSine;

  CliEventLoop& loop = *tool.loop;
  // Declared after the loop, so it stops before the loop it wakes goes.
  audio::CaptureThread capture(std::move(std::get<std::unique_ptr<audio::CaptureStream>>(opened)),
                               CaptureChannels, request.rateHz / BlocksPerSecond,
                               [&loop] { loop.post([] {}); });
  ResponseRun run(request, loop, session, capture);

  if (!invocation.json) {
    context.out << responseTableHeader() << '\n';
  }
  std::vector<ResponsePoint> points;
  std::optional<std::string> stopReason;
  ResponseSequence sequence(frequencies, request.rateHz, request.reference);
  while (!sequence.done()) {
    current[request.gen].frequencyHz = sequence.frequency();
    if (!session.write(outputReport(current))) {
      // A write to a generator just pulled out fails before the system's word of the unplug
      // arrives: wait for that word a moment, so the user hears what happened.
      loop.runUntil(Clock::now() + UnplugNoticeWait, [&] { return session.lostGenerator(); });
      if (!session.lostGenerator()) {
        stopReason = "the report of step " + std::to_string(sequence.stepIndex() + 1) +
                     " could not be written";
      }
      break;
    }
    auto measured = run.measure(sequence);
    if (const auto* stop = std::get_if<Stop>(&measured)) {
      if (!stop->message.empty()) {
        stopReason = stop->message;
      }
      break;
    }
    const auto& point = std::get<ResponsePoint>(measured);
    points.push_back(point);
    context.out << (invocation.json ? responseJsonLine(point, frequencies.size())
                                    : responseTableRow(point))
                << '\n';
    context.out.flush();
  }

  const auto fileProblem = writeFiles(request, points);
  if (request.restore && !session.lostGenerator()) {
    if (!session.write(outputReport(original))) {
      return failure(context, "the state from before the measurement could not be sent back");
    }
  }
  const std::string where =
      " after step " + std::to_string(points.size()) + " of " + std::to_string(frequencies.size());
  if (session.lostGenerator()) {
    return failure(context, "the generator was unplugged" + where);
  }
  if (loop.interrupted()) {
    return failure(context, "interrupted" + where);
  }
  if (stopReason) {
    return failure(context, *stopReason);
  }
  if (fileProblem) {
    return failure(context, *fileProblem);
  }
  return ExitOk;
}

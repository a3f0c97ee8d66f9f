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
#include "measure/StepAnalysis.h"
#include "measure/WholePeriods.h"
#include "plot/BodePlotFile.h"
#include "protocol/DdsWords.h"
#include "protocol/GenState.h"
#include "protocol/ReportLayout.h"

namespace {

using Clock = std::chrono::steady_clock;

// A capture that lost frames or caught the signal changing is taken again, a few times: more
// means the wiring or the machine is wrong, and saying so beats measuring for ever.
constexpr int MaxAttempts = 4;
// The capture thread reads 10 ms at a time.
constexpr unsigned BlocksPerSecond = 100;
constexpr unsigned CaptureChannels = 2;
// Beyond its own length, how long a capture may take before the card counts as silent: a bound
// for a busy (or emulated) machine, not a figure.
constexpr std::chrono::seconds CaptureGrace{10};

int failure(ToolContext& context, const std::string& message) {
  context.err << ProgramName << ": " << message << '\n';
  return ExitFailure;
}

// What the DDS really produces for a frequency: the truncated tuning word's.
double synthesizedHz(double hz) {
  // Exact: the product stays below 2^53 and the division is by a power of two.
  return static_cast<double>(FreqToTuningWordTrunc(hz)) * DdsClockHz / TuningWordScale;
}

std::string inputName(ReferenceInput reference) {
  return reference == ReferenceInput::Right ? "right" : "left";
}

struct Channels {
  std::vector<float> left;
  std::vector<float> right;
};

Channels split(const std::vector<float>& interleaved) {
  Channels channels;
  channels.left.reserve(interleaved.size() / CaptureChannels);
  channels.right.reserve(interleaved.size() / CaptureChannels);
  for (std::size_t i = 0; i + 1 < interleaved.size(); i += CaptureChannels) {
    channels.left.push_back(interleaved[i]);
    channels.right.push_back(interleaved[i + 1]);
  }
  return channels;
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

  // Measures one step at the frequency sent; a Stop says why it could not.
  std::variant<ResponsePoint, Stop> measure(std::size_t index, double hz) {
    const double synthesized = synthesizedHz(hz);
    const auto frames =
        wholePeriodFrames(synthesized, request_.rateHz,
                          static_cast<std::size_t>(MinimumCaptureSeconds * request_.rateHz));
    std::optional<StepAnalysis> analysis;
    int overruns = 0;
    for (int attempt = 1; attempt <= MaxAttempts; ++attempt) {
      if (!settle()) {
        return Stop{};
      }
      const auto got = captureFrames(frames);
      if (const auto* stop = std::get_if<Stop>(&got)) {
        return *stop;
      }
      const auto& capture = std::get<audio::Capture>(got);
      if (capture.interrupted) {
        ++overruns;
        continue;
      }
      const Channels channels = split(capture.interleaved);
      analysis = analyseStep(channels.left, channels.right, request_.reference, synthesized,
                             request_.rateHz);
      if (analysis->verdict == StepVerdict::Measured) {
        break;
      }
    }
    const std::string at = " at " + fixedText(synthesized, 3) + " Hz";
    if (!analysis) {
      return Stop{"every capture" + at + " lost frames (" + std::to_string(overruns) +
                  " overruns): the machine is too busy for the sound card"};
    }
    if (analysis->verdict == StepVerdict::NoReference) {
      return Stop{"no signal on the reference input (" + inputName(request_.reference) + ")" + at +
                  ": is the generator's output wired to it?"};
    }
    if (analysis->verdict == StepVerdict::Unsteady) {
      return Stop{"the reference input (" + inputName(request_.reference) +
                  ") did not hold a steady sine" + at + " in " + std::to_string(MaxAttempts) +
                  " captures: a loose contact, or a longer --settle"};
    }
    return ResponsePoint{index + 1,           synthesized,      analysis->referenceDbfs,
                         analysis->dutDbfs,   analysis->gainDb, analysis->phaseDeg,
                         analysis->measuredHz};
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
  if (const auto problem = session.bind()) {
    return failure(context, *problem);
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
  for (std::size_t k = 0; k < frequencies.size(); ++k) {
    current[request.gen].frequencyHz = frequencies[k];
    if (session.write(outputReport(current)) != SendOutcome::Written) {
      if (!session.lostGenerator()) {
        stopReason = "the report of step " + std::to_string(k + 1) + " could not be written";
      }
      break;
    }
    auto measured = run.measure(k, frequencies[k]);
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
    if (session.write(outputReport(original)) != SendOutcome::Written) {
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

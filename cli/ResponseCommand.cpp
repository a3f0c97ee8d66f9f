/*
 * Runs a response measurement or reprints a saved one. For a measurement the request becomes a
 * plan, which is checked, matched with an optional calibration and given to a ResponseDriver
 * together with an opened capture and the generator's present settings. LoopResponseTimer serves
 * the tool's loop while the driver steps; each finished point is corrected, printed and kept.
 * After the run the kept points go to the requested files, and only then is the way the run ended
 * turned into an exit code. A replot takes its points from a file and opens neither sound card nor
 * generator.
 */
#include "cli/ResponseCommand.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "base/Result.h"
#include "cli/InputsCommand.h"
#include "cli/Output.h"
#include "cli/ToolSession.h"
#include "measure/ResponsePoint.h"
#include "plot/BodePlotFile.h"
#include "protocol/GeneratorReading.h"
#include "response/Calibration.h"
#include "response/PhaseTrack.h"
#include "response/ResponseDriver.h"
#include "response/ResponseFiles.h"
#include "response/ResponseOutput.h"
#include "response/SweepSchedule.h"
#include "tivolan/Version.h"

namespace {

using Clock = std::chrono::steady_clock;

// The driver's generator: the session's link.
class SessionGenerator final : public ResponseGenerator {
 public:
  explicit SessionGenerator(GeneratorSession& session) : session_(session) {}
  // The driver learns only whether the write worked; the link's own reason is dropped here.
  bool send(const TReportBuffer& report) override { return session_.write(report).ok(); }
  bool lost() const override { return session_.lostGenerator(); }

 private:
  // Borrowed, so the session has to outlive this adapter.
  GeneratorSession& session_;
};

// The driver's time and queue on the tool's loop: one timer, served while the tool waits.
class LoopResponseTimer final : public ResponseLoop {
 public:
  explicit LoopResponseTimer(MainLoop& loop) : loop_(loop) {}

  void startTimer(std::chrono::milliseconds delay, std::function<void()> fire) override {
    deadline_ = Clock::now() + delay;
    fire_ = std::move(fire);
    ++armed_;
  }
  void stopTimer() override {
    // An empty fire_ is what marks the timer as stopped; deadline_ keeps its old value and means
    // nothing then.
    fire_ = nullptr;
    ++armed_;
  }
  void post(std::function<void()> fn) override { loop_.post(std::move(fn)); }

  // Serves the loop and the timer while the driver runs, until the user interrupts; tells the
  // driver when the generator goes.
  void serve(ResponseDriver& driver, GeneratorSession& session) {
    // An interrupt leaves the driver running when this returns, so the caller has to stop it.
    while (driver.running() && !loop_.interrupted()) {
      const auto armed = armed_;
      // With no timer armed the wait has no deadline and ends through the predicate or an
      // interrupt.
      const auto deadline = fire_ ? deadline_ : Clock::time_point::max();
      loop_.runUntil(deadline, [&] {
        return !driver.running() || armed_ != armed || session.lostGenerator();
      });
      if (session.lostGenerator()) {
        driver.generatorLost();
      } else if (armed_ == armed && fire_ && Clock::now() >= deadline_) {
        // The callback is moved out and fire_ cleared before the call, because the callback may
        // start the next timer. Clearing afterwards would wipe that new timer, and calling fire_
        // in place would let startTimer replace the function while it runs.
        auto fire = std::move(fire_);
        fire_ = nullptr;
        fire();
      }
    }
  }

 private:
  MainLoop& loop_;
  Clock::time_point deadline_{};
  std::function<void()> fire_;
  std::uint64_t armed_ = 0;  // grows with each start and stop, so a wait sees the timer change
};

ResponsePlan planOf(const ResponseRequest& request) {
  ResponsePlan plan;
  plan.gen = request.gen;
  // The command line checked the range already.
  plan.frequencies = sweepFrequencies(request.range).value();
  plan.settle = request.settle;
  plan.input = request.input;
  plan.rateHz = request.rateHz;
  plan.reference = request.reference;
  plan.restore = request.restore;
  // A distortion plot needs the distortion measured even when its column was not asked for;
  // columnsOf then still leaves the column out.
  plan.distortion = request.distortion || request.thdPlotPath.has_value();
  plan.seriesOhms = request.seriesOhms;
  plan.average = request.average;
  plan.minCycles = request.minCycles;
  return plan;
}

ResponseColumns columnsOf(const ResponseRequest& request) {
  ResponseColumns columns;
  columns.distortion = request.distortion;
  // A spread takes at least two measurements of a step: average 1 gives no column, 2 does.
  columns.spread = request.average > 1;
  columns.groupDelay = request.delay;
  columns.impedance = request.seriesOhms.has_value();
  return columns;
}

// The delay from the phase's slope, after the steps: the table's footer or a last JSON line.
std::string delayText(std::optional<double> delayMs, std::size_t fitted, bool json) {
  // A delay that could not be fitted is null in JSON and "-" in text, and the number of steps is
  // given either way. A delay of 0.5 over 20 steps reads "delay_ms: 0.5000 (the phase's slope over
  // 20 steps)".
  if (json) {
    JsonWriter line;
    line.beginObject();
    line.key("delay_ms");
    if (delayMs) {
      line.value(*delayMs);
    } else {
      line.null();
    }
    line.key("steps_fitted").value(std::uint64_t{fitted});
    line.endObject();
    return line.text();
  }
  std::string text = "delay_ms: ";
  text += delayMs ? fixedText(*delayMs, 4) : std::string("-");
  text += " (the phase's slope over ";
  text += std::to_string(fitted);
  text += " steps)";
  return text;
}

// The plot's phase axis spans one turn: unwrapped phases are drawn wrapped.
std::vector<ResponsePoint> wrappedForPlot(std::vector<ResponsePoint> points) {
  // The points come by value, so the caller's own keep their unwrapped phase for the other files.
  // A point without a phase stays without one.
  for (ResponsePoint& point : points) {
    if (point.phaseDeg) {
      point.phaseDeg = wrapDegrees(*point.phaseDeg);
    }
  }
  return points;
}

ResponseSetup setupOf(const ResponseRequest& request, const ResponseEnd& end,
                      std::chrono::system_clock::time_point now) {
  // The delay fields are not set here; runResponse adds them afterwards when a delay was asked
  // for.
  ResponseSetup setup;
  setup.program = std::string(ResponseFileProgram) + " " + std::string(TivolanVersion);
  setup.gen = request.gen;
  setup.range = request.range;
  setup.rateHz = request.rateHz;
  setup.input = request.input;
  setup.reference = request.reference;
  setup.settle = request.settle;
  setup.average = request.average;
  setup.minCycles = request.minCycles;
  setup.unwrapped = request.unwrapPhase;
  setup.calibration = request.calibrationPath.value_or("");
  setup.seriesOhms = request.seriesOhms;
  setup.date = timestampText(now);
  setup.measured = end.measured;
  setup.steps = end.steps;
  return setup;
}

base::Result<void, std::string> writeText(const std::string& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << text;
  // Flushing brings out errors still hidden in the buffer. A failed open or write has left the
  // stream in a failed state too, so this one test covers all three.
  if (!file.flush()) {
    return base::fail("cannot write " + path);
  }
  return {};
}

// Writes what was measured, even when the run stopped early; the problem is why a file failed.
base::Result<void, std::string> writeFiles(const ResponseRequest& request,
                                           const ResponseSetup& setup,
                                           const std::vector<ResponsePoint>& points) {
  // The first failure ends the function: files already written stay, and those further down are
  // not tried.
  if (request.csvPath) {
    if (auto written =
            writeText(*request.csvPath, responseCsvFile(setup, points, columnsOf(request)));
        !written) {
      return written;
    }
  }
  // A calibration is saved as the same CSV as a response, which is why calibrationFor can read it
  // back through readSavedResponse.
  if (request.calibratePath) {
    if (auto written =
            writeText(*request.calibratePath, responseCsvFile(setup, points, columnsOf(request)));
        !written) {
      return written;
    }
  }
  if (request.frdPath) {
    if (auto written = writeText(*request.frdPath, responseFrdFile(setup, points)); !written) {
      return written;
    }
  }
  if (request.plotPath) {
    if (const auto written = writeBodePlot(*request.plotPath, wrappedForPlot(points)); !written) {
      return base::fail(written.problem().message);
    }
  }
  if (request.zmaPath) {
    if (auto written = writeText(*request.zmaPath, impedanceZma(points)); !written) {
      return written;
    }
  }
  if (request.impedancePlotPath) {
    if (const auto written = writeImpedancePlot(*request.impedancePlotPath, points); !written) {
      return base::fail(written.problem().message);
    }
  }
  if (request.thdPlotPath) {
    if (const auto written = writeDistortionPlot(*request.thdPlotPath, points); !written) {
      return base::fail(written.problem().message);
    }
  }
  return {};
}

// Reads a file of ours back; the problem names the file and the line.
base::Result<ResponseFile, std::string> readSavedResponse(const std::string& path) {
  // In our words rather than the system's, which differ from one system to the next.
  std::error_code error;
  if (!std::filesystem::exists(path, error)) {
    return base::fail("cannot read " + path + ": no such file");
  }
  // Something that exists but gives no size, as a directory may do, is refused here.
  const auto size = std::filesystem::file_size(path, error);
  if (error) {
    return base::fail("cannot read " + path + ": not a file");
  }
  // The size is checked before the file is read, so an oversized one is not loaded into memory.
  // The shift turns bytes into whole MiB: 16777216 would show as 16.
  if (size > MaxResponseFileBytes) {
    return base::fail(path + ": larger than " + std::to_string(MaxResponseFileBytes >> 20) +
                      " MiB: not a response of ours");
  }
  std::ifstream file(path, std::ios::binary);
  // The parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad()) {
    return base::fail("cannot read " + path);
  }
  auto read = readResponseFile(text);
  if (!read) {
    std::string message = path;
    // A line number of zero means that the problem belongs to no single line, and the message then
    // names the file alone.
    if (read.problem().line > 0) {
      message += ": line ";
      message += std::to_string(read.problem().line);
    }
    message += ": ";
    message += read.problem().message;
    return base::fail(std::move(message));
  }
  return std::move(read.value());
}

// The calibration of --calibration, if it fits the plan; the problem names the file.
base::Result<std::optional<Calibration>, std::string> calibrationFor(const ResponseRequest& request,
                                                                     const ResponsePlan& plan) {
  if (!request.calibrationPath) {
    // No calibration asked for is a success with an empty optional, distinct from a file that
    // failed.
    return std::optional<Calibration>();
  }
  const std::string& path = *request.calibrationPath;
  auto read = readSavedResponse(path);
  if (!read) {
    return base::fail(read.problem());
  }
  auto calibration = calibrationFrom(*read);
  if (!calibration) {
    return base::fail(path + ": not a calibration: " + calibration.problem().message);
  }
  // The calibration is compared at the frequencies synthesizedHz gives for the planned ones, not
  // at the planned values themselves.
  std::vector<double> synthesized;
  for (const double hz : plan.frequencies) {
    synthesized.push_back(synthesizedHz(hz));
  }
  if (auto fits = checkCalibration(*calibration, plan.rateHz, ResponseDriver::CaptureChannels,
                                   plan.reference, synthesized);
      !fits) {
    return base::fail(path + ": the calibration does not fit this run: " + fits.problem().message);
  }
  return std::optional<Calibration>(std::move(*calibration));
}

// response --replot: the saved steps printed and drawn as the run that measured them did.
int runReplot(const Invocation& invocation, ToolContext& context) {
  const ResponseRequest& request = invocation.response;
  auto read = readSavedResponse(*request.replotPath);
  if (!read) {
    return toolFailure(context, read.problem());
  }
  // The columns come from the saved file, not from this request, so the rows show what the
  // original run recorded.
  const ResponseFile& saved = *read;
  if (!invocation.json) {
    context.out << responseTableHeader(saved.columns) << '\n';
  }
  for (const ResponsePoint& point : saved.points) {
    context.out << (invocation.json ? responseJsonLine(point, saved.steps, saved.columns)
                                    : responseTableRow(point, saved.columns))
                << '\n';
  }
  // A file without a saved delay prints no delay line, whereas a live run that was asked for one
  // prints it even when no delay could be fitted.
  if (saved.delayMs) {
    context.out << delayText(saved.delayMs, saved.delayFitted, invocation.json) << '\n';
  }
  context.out.flush();
  if (request.plotPath) {
    if (const auto written = writeBodePlot(*request.plotPath, wrappedForPlot(saved.points));
        !written) {
      return toolFailure(context, written.problem().message);
    }
  }
  if (request.thdPlotPath) {
    // The steps are already printed by now, and a requested Bode plot is already drawn; the
    // refusal concerns the distortion plot alone.
    if (!saved.columns.distortion) {
      return toolFailure(context, *request.replotPath +
                                      " holds no distortion: measure with --distortion to draw it");
    }
    if (const auto written = writeDistortionPlot(*request.thdPlotPath, saved.points); !written) {
      return toolFailure(context, written.problem().message);
    }
  }
  return ExitOk;
}

}  // namespace

int runResponse(const Invocation& invocation, ToolContext& context) {
  const ResponseRequest& request = invocation.response;
  // Listing inputs comes first and wins over a replot when both are set. Neither needs a plan.
  if (request.listInputs) {
    return runListInputs(invocation, context);
  }
  if (request.replotPath) {
    return runReplot(invocation, context);
  }
  const ResponsePlan plan = planOf(request);
  // A plan the driver refuses is a usage error, reported before the calibration file, the sound
  // card or the generator is touched.
  if (const auto checked = ResponseDriver::check(plan); !checked) {
    context.err << ProgramName << ": " << checked.problem().message << '\n';
    return ExitUsage;
  }
  const auto calibration = calibrationFor(request, plan);
  if (!calibration) {
    return toolFailure(context, calibration.problem());
  }
  // The sound card first: a wrong --input should not touch the generator.
  if (!context.makeCapture) {
    return toolFailure(context, "this build has no sound-card capture");
  }
  auto opened = context.makeCapture()->open(ResponseDriver::captureFormat(plan));
  if (!opened) {
    return toolFailure(context, opened.problem().message);
  }

  BoundTool tool = openSession(invocation, context);
  GeneratorSession& session = *tool.session;
  if (const auto bound = session.bind(); !bound) {
    return toolFailure(context, bound.problem().text);
  }
  // Everything but the driven generator stays as the generator reports it.
  auto before = settingsToChange(invocation, session, SettingsChange{request.gen, {}, {}, {}});
  if (!before) {
    return toolFailure(context, before.problem());
  }

  if (!invocation.json) {
    context.out << responseTableHeader(columnsOf(request)) << '\n';
  }
  // The driver's callbacks hold references to points, phases and end, and the driver refers to
  // generator and timer. All are declared before the driver, so they are destroyed after it; keep
  // that order.
  std::vector<ResponsePoint> points;
  PhaseTrack phases(request.unwrapPhase);
  std::optional<ResponseEnd> end;
  SessionGenerator generator(session);
  LoopResponseTimer timer(*tool.loop);
  ResponseDriver driver(
      timer, generator,
      {nullptr,
       [&](ResponsePoint point) {
         // Two levels: the Result was checked above, and the optional inside it is empty when no
         // calibration was asked for. The correction comes before the phase track, so that the
         // delay is fitted to corrected phases.
         if (*calibration) {
           applyCalibration(**calibration, point);
         }
         phases.follow(point);
         // Stored after both adjustments, so the files hold the same values as the line printed
         // next.
         points.push_back(point);
         context.out << (invocation.json
                             ? responseJsonLine(point, plan.frequencies.size(), columnsOf(request))
                             : responseTableRow(point, columnsOf(request)))
                     << '\n';
         // Flushed at each step, so that a reader on a pipe sees a step when it is measured and
         // not when the run ends.
         context.out.flush();
       },
       [&](const ResponseEnd& ended) { end = ended; }});
  // Checked above: start refuses nothing here.
  (void)driver.start(plan, outputReport(*before), std::move(opened.value()));
  timer.serve(driver, session);
  driver.stop();  // Ctrl-C: ends the run and puts the generator back

  // end is read unchecked: the driver must have called the end callback by now, during serve or
  // from stop.
  ResponseSetup setup = setupOf(request, *end, context.wallClock());
  if (request.delay) {
    // Added before writeFiles, because the setup is what carries the delay into the saved CSV,
    // where a replot finds it.
    setup.delayMs = phases.delayMs();
    setup.delayFitted = phases.fitted();
    context.out << delayText(setup.delayMs, setup.delayFitted, invocation.json) << '\n';
    context.out.flush();
  }
  // Written before the outcome is looked at, so an interrupted or failed run still leaves its
  // measured steps in the files. A file problem is held back until the run's own failures have
  // been ruled out.
  const auto filesWritten = writeFiles(request, setup, points);
  // Comes ahead of the way the run ended, even after a completed sweep, since the generator may
  // not be in its earlier state.
  if (end->restoreFailed) {
    return toolFailure(context, "the state from before the measurement could not be sent back");
  }
  // Reads " after step 12 of 40" when 12 of 40 planned steps were measured.
  const std::string where =
      " after step " + std::to_string(end->measured) + " of " + std::to_string(end->steps);
  switch (end->kind) {
    case ResponseEnd::Kind::Completed:
      break;
    case ResponseEnd::Kind::GeneratorLost:
      return toolFailure(context, "the generator was unplugged" + where);
    case ResponseEnd::Kind::Stopped:
      return toolFailure(context, "interrupted" + where);
    // The step that failed is the one after the last measured: with 4 measured, the message names
    // step 5.
    case ResponseEnd::Kind::WriteFailed:
      return toolFailure(context, "the report of step " + std::to_string(end->measured + 1) +
                                      " could not be written");
    // For these three kinds the driver's own message is the whole explanation, without the step
    // count.
    case ResponseEnd::Kind::SilentCard:
    case ResponseEnd::Kind::CaptureFailed:
    case ResponseEnd::Kind::StepFailed:
      return toolFailure(context, end->message);
  }
  // Reached only after a completed run, so a file failure is the one thing left that can turn it
  // into an error.
  if (!filesWritten) {
    return toolFailure(context, filesWritten.problem());
  }
  return ExitOk;
}

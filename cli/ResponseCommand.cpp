#include "cli/ResponseCommand.h"

#include <chrono>
#include <fstream>
#include <functional>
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
#include "response/ResponseDriver.h"
#include "response/ResponseOutput.h"
#include "response/SweepSchedule.h"

namespace {

using Clock = std::chrono::steady_clock;

// The driver's generator: the session's link.
class SessionGenerator final : public ResponseGenerator {
 public:
  explicit SessionGenerator(GeneratorSession& session) : session_(session) {}
  bool send(const TReportBuffer& report) override { return session_.write(report).ok(); }
  bool lost() const override { return session_.lostGenerator(); }

 private:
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
    fire_ = nullptr;
    ++armed_;
  }
  void post(std::function<void()> fn) override { loop_.post(std::move(fn)); }

  // Serves the loop and the timer while the driver runs, until the user interrupts; tells the
  // driver when the generator goes.
  void serve(ResponseDriver& driver, GeneratorSession& session) {
    while (driver.running() && !loop_.interrupted()) {
      const auto armed = armed_;
      const auto deadline = fire_ ? deadline_ : Clock::time_point::max();
      loop_.runUntil(deadline, [&] {
        return !driver.running() || armed_ != armed || session.lostGenerator();
      });
      if (session.lostGenerator()) {
        driver.generatorLost();
      } else if (armed_ == armed && fire_ && Clock::now() >= deadline_) {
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
  plan.distortion = request.distortion || request.thdPlotPath.has_value();
  return plan;
}

ResponseColumns columnsOf(const ResponseRequest& request) {
  return request.distortion ? ResponseColumns::WithDistortion : ResponseColumns::GainAndPhase;
}

// Writes what was measured, even when the run stopped early; the problem is why a file failed.
base::Result<void, std::string> writeFiles(const ResponseRequest& request,
                                           const std::vector<ResponsePoint>& points) {
  if (request.csvPath) {
    std::ofstream csv(*request.csvPath, std::ios::binary | std::ios::trunc);
    csv << responseCsv(points, columnsOf(request));
    if (!csv.flush()) {
      return base::fail("cannot write " + *request.csvPath);
    }
  }
  if (request.plotPath) {
    if (const auto written = writeBodePlot(*request.plotPath, points); !written) {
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

}  // namespace

int runResponse(const Invocation& invocation, ToolContext& context) {
  const ResponseRequest& request = invocation.response;
  if (request.listInputs) {
    return runListInputs(invocation, context);
  }
  const ResponsePlan plan = planOf(request);
  if (const auto checked = ResponseDriver::check(plan); !checked) {
    context.err << ProgramName << ": " << checked.problem().message << '\n';
    return ExitUsage;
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
  std::vector<ResponsePoint> points;
  std::optional<ResponseEnd> end;
  SessionGenerator generator(session);
  LoopResponseTimer timer(*tool.loop);
  ResponseDriver driver(
      timer, generator,
      {nullptr,
       [&](const ResponsePoint& point) {
         points.push_back(point);
         context.out << (invocation.json
                             ? responseJsonLine(point, plan.frequencies.size(), columnsOf(request))
                             : responseTableRow(point, columnsOf(request)))
                     << '\n';
         context.out.flush();
       },
       [&](const ResponseEnd& ended) { end = ended; }});
  // Checked above: start refuses nothing here.
  (void)driver.start(plan, outputReport(*before), std::move(opened.value()));
  timer.serve(driver, session);
  driver.stop();  // Ctrl-C: ends the run and puts the generator back

  const auto filesWritten = writeFiles(request, points);
  if (end->restoreFailed) {
    return toolFailure(context, "the state from before the measurement could not be sent back");
  }
  const std::string where =
      " after step " + std::to_string(end->measured) + " of " + std::to_string(end->steps);
  switch (end->kind) {
    case ResponseEnd::Kind::Completed:
      break;
    case ResponseEnd::Kind::GeneratorLost:
      return toolFailure(context, "the generator was unplugged" + where);
    case ResponseEnd::Kind::Stopped:
      return toolFailure(context, "interrupted" + where);
    case ResponseEnd::Kind::WriteFailed:
      return toolFailure(context, "the report of step " + std::to_string(end->measured + 1) +
                                      " could not be written");
    case ResponseEnd::Kind::SilentCard:
    case ResponseEnd::Kind::CaptureFailed:
    case ResponseEnd::Kind::StepFailed:
      return toolFailure(context, end->message);
  }
  if (!filesWritten) {
    return toolFailure(context, filesWritten.problem());
  }
  return ExitOk;
}

/*
 * Runs one measurement at a time, from plan to end event. start() checks the plan, binds a
 * generator if needed and waits for a report before startMeasuring() opens the capture and hands
 * over to the driver. Ends before the driver runs go out through end(), later ones through the
 * driver's end callback, and both reach the window as events_.ended. waitingForReport_ marks the
 * wait; whichever finishes it, the report, the timer or stop(), clears it first, so one start is
 * not finished twice.
 */
#include "response-session/ResponseSession.h"

#include <utility>

namespace {

// No default, so a compiler can warn about a kind not named here. StepFailed leaves by the last
// return, which also covers a value outside the enum.
SessionEnd::Kind endKindOf(ResponseEnd::Kind kind) {
  switch (kind) {
    case ResponseEnd::Kind::Completed:
      return SessionEnd::Kind::Completed;
    case ResponseEnd::Kind::Stopped:
      return SessionEnd::Kind::Stopped;
    case ResponseEnd::Kind::GeneratorLost:
      return SessionEnd::Kind::GeneratorLost;
    case ResponseEnd::Kind::WriteFailed:
      return SessionEnd::Kind::WriteFailed;
    case ResponseEnd::Kind::SilentCard:
      return SessionEnd::Kind::SilentCard;
    case ResponseEnd::Kind::CaptureFailed:
      return SessionEnd::Kind::CaptureFailed;
    case ResponseEnd::Kind::StepFailed:
      break;
  }
  return SessionEnd::Kind::StepFailed;
}

GeneratorState boundTo(const std::string& node) {
  return {GeneratorState::Kind::Bound, node, {}};
}

}  // namespace

ResponseSession::ResponseSession(hid::EventLoop& loop, ResponseLoop& driverLoop,
                                 ResponseLoop& waitLoop, std::unique_ptr<hid::HidBackend> hid,
                                 std::unique_ptr<hid::DeviceChangeSource> changes,
                                 CaptureFactory makeCapture, Events events)
    : events_(std::move(events)),
      waitLoop_(waitLoop),
      link_(loop, std::move(hid), std::move(changes)),
      binding_(link_),
      makeCapture_(std::move(makeCapture)),
      driver_(driverLoop, generator_,
              {[this](std::size_t step, std::size_t steps, double hz) {
                 events_.stepStarted(step, steps, hz);
               },
               [this](const ResponsePoint& point) { events_.measured(point); },
               [this](const ResponseEnd& end) {
                 SessionEnd ended;
                 ended.kind = endKindOf(end.kind);
                 ended.measured = end.measured;
                 ended.steps = end.steps;
                 ended.input = plan_.input;
                 ended.silence = ResponseDriver::CaptureGrace;
                 ended.message = end.message;
                 ended.restoreFailed = end.restoreFailed;
                 events_.ended(ended);
               }}) {
  binding_.setBindOnArrival(true);
  // The data bytes of a report sit at the output report's offsets: sent back as they came, they
  // keep the other generator exactly as the generator reports it.
  link_.events.Report = [this](const TReportBuffer& /*HidInReport*/) {
    // A report starts a measurement only during the wait. The timer is stopped first, or it could
    // still end this start with NoFirstReport.
    if (waitingForReport_) {
      waitingForReport_ = false;
      waitLoop_.stopTimer();
      startMeasuring();
    }
  };
  link_.events.Bound = [this](const std::string& node) { events_.generatorChanged(boundTo(node)); };
  link_.events.Unplug = [this](const std::string& node) {
    if (node != binding_.boundNode()) {
      return;
    }
    // Noted before the callbacks run: a start() made from one of them must already take the
    // reports so far as old.
    reportsBeforeBinding_ = link_.latestReport().count;
    events_.generatorChanged({GeneratorState::Kind::Unplugged, node, {}});
    driver_.generatorLost();
  };
}

ResponseSession::~ResponseSession() = default;

void ResponseSession::bindFirst() {
  if (const auto bound = binding_.bind(); !bound) {
    events_.generatorChanged({GeneratorState::Kind::NotBound, {}, bound.problem().text});
  } else {
    events_.generatorChanged(boundTo(binding_.boundNode()));
  }
}

std::vector<audio::CaptureInput> ResponseSession::inputs() const {
  // This backend is made just for the list and dropped afterwards; without one the list is empty.
  auto backend = makeCapture_ ? makeCapture_() : nullptr;
  return backend ? backend->listInputs() : std::vector<audio::CaptureInput>{};
}

void ResponseSession::start(ResponsePlan plan) {
  if (running()) {
    return;
  }
  // Kept before the check, because end() reads the step count and the input from plan_ even when
  // the plan is refused.
  plan_ = std::move(plan);
  plan_.distortion = true;
  if (const auto checked = ResponseDriver::check(plan_); !checked) {
    end(SessionEnd::Kind::PlanRefused, checked.problem().message);
    return;
  }
  if (!link_.isBound() || binding_.lostGenerator()) {
    if (const auto bound = binding_.bind(); !bound) {
      end(SessionEnd::Kind::NotBound, bound.problem().text);
      return;
    }
  }
  // A report carries both generators: the other one is sent back as the latest report has it,
  // so without one nothing is sent.
  if (!reportSinceBinding()) {
    waitingForReport_ = true;
    // The flag goes down before end(), so running() is already false when the window hears of the
    // timeout and may start again.
    waitLoop_.startTimer(ReportWait, [this] {
      waitingForReport_ = false;
      end(SessionEnd::Kind::NoFirstReport);
    });
    return;
  }
  startMeasuring();
}

// Needs a report since the binding, as its value is taken directly when the driver starts.
void ResponseSession::startMeasuring() {
  auto backend = makeCapture_ ? makeCapture_() : nullptr;
  if (!backend) {
    end(SessionEnd::Kind::NoCapture);
    return;
  }
  auto opened = backend->open(ResponseDriver::captureFormat(plan_));
  if (!opened) {
    end(SessionEnd::Kind::CaptureNotOpened, opened.problem().message);
    return;
  }
  // check() passed in start(): the driver refuses nothing here.
  (void)driver_.start(plan_, *reportSinceBinding(), std::move(opened.value()));
}

void ResponseSession::stop() {
  // During the wait the driver has not been started, so the session ends the attempt itself.
  if (waitingForReport_) {
    waitingForReport_ = false;
    waitLoop_.stopTimer();
    end(SessionEnd::Kind::StoppedWaiting);
    return;
  }
  driver_.stop();
}

void ResponseSession::end(SessionEnd::Kind kind, std::string message) {
  SessionEnd ended;
  ended.kind = kind;
  ended.steps = plan_.frequencies.size();
  ended.input = plan_.input;
  ended.reportWait = ReportWait;
  ended.message = std::move(message);
  events_.ended(ended);
}

std::optional<TReportBuffer> ResponseSession::reportSinceBinding() const {
  const LatestReport latest = link_.latestReport();
  // If a generator went at count 57, the reports up to 57 are old and give none; number 58 is the
  // first that counts. With the initial 0, report 1 already does.
  if (latest.count <= reportsBeforeBinding_) {
    return std::nullopt;
  }
  return latest.HidInReport;
}

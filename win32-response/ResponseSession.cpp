/*
 * Takes a measurement from a plan to its end. start() checks the plan, binds a generator if none
 * is there and waits for a report if none has come since the last unplugging; startMeasuring()
 * then opens the capture and hands everything to the driver. The wait ends in one of three ways: a
 * report, the timer or stop(). Ends before the driver runs go through finish(), later ones through
 * the driver's callback, and both reach the same event.
 */
#include "win32-response/ResponseSession.h"

#include <chrono>
#include <utility>

namespace {

// How long Start waits for the generator's first report.
constexpr std::chrono::milliseconds ReportWait{1000};

}  // namespace

// The members are built in the order of their declaration: generator_ refers to link_ and
// binding_, and driver_ to generator_, so driver_ stays last and is destroyed first.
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
                 events_.finished(end.kind == ResponseEnd::Kind::Completed, endText(end));
               }}) {
  binding_.setBindOnArrival(true);
  // The data bytes of a report sit at the output report's offsets: sent back as they came, they
  // keep the other generator exactly as the generator reports it.
  link_.events.Report = [this](const TReportBuffer& /*HidInReport*/) {
    // The flag and the timer are cleared before measuring starts, so running() no longer counts
    // the wait if startMeasuring() fails at once, and the timer cannot report a second end.
    if (waitingForReport_) {
      waitingForReport_ = false;
      waitLoop_.stopTimer();
      startMeasuring();
    }
  };
  link_.events.Bound = [this](const std::string& node) {
    std::string text = "Generator on ";
    text += node;
    events_.generatorChanged(text);
  };
  link_.events.Unplug = [this](const std::string& node) {
    // Other devices may go too; only the bound node ends the measurement.
    if (node != binding_.boundNode()) {
      return;
    }
    // Reports up to this count belong to the generator that went. With 41 counted here,
    // reportSinceBinding() stays empty until the 42nd.
    reportsBeforeBinding_ = link_.latestReport().count;
    events_.generatorChanged("Generator unplugged");
    driver_.generatorLost();
  };
}

ResponseSession::~ResponseSession() = default;

// A failure here is only told: start() tries to bind again.
void ResponseSession::bindFirst() {
  if (const auto bound = binding_.bind(); !bound) {
    events_.generatorChanged(bound.problem().text);
  } else {
    std::string text = "Generator on ";
    text += binding_.boundNode();
    events_.generatorChanged(text);
  }
}

// Without a factory or a backend the list is empty. The backend made here is dropped on return.
std::vector<audio::CaptureInput> ResponseSession::inputs() const {
  auto backend = makeCapture_ ? makeCapture_() : nullptr;
  return backend ? backend->listInputs() : std::vector<audio::CaptureInput>{};
}

void ResponseSession::start(ResponsePlan plan) {
  if (running()) {
    return;
  }
  plan_ = std::move(plan);
  plan_.distortion = true;
  // Checked before binding and waiting, so a plan the driver would refuse ends here, and
  // startMeasuring() can rely on it.
  if (const auto checked = ResponseDriver::check(plan_); !checked) {
    finish(false, checked.problem().message);
    return;
  }
  if (!link_.isBound() || binding_.lostGenerator()) {
    if (const auto bound = binding_.bind(); !bound) {
      finish(false, bound.problem().text);
      return;
    }
  }
  // A report carries both generators: the other one is sent back as the latest report has it,
  // so without one nothing is sent.
  if (!reportSinceBinding()) {
    waitingForReport_ = true;
    waitLoop_.startTimer(ReportWait, [this] {
      waitingForReport_ = false;
      std::string text = "No report from the generator within ";
      text += std::to_string(ReportWait.count());
      text +=
          " ms: the other generator's settings are unknown. Let it report (the panel's "
          "generator does when asked), then start again.";
      finish(false, text);
    });
    return;
  }
  startMeasuring();
}

// Needs a checked plan_ and a report since the last unplugging, which it dereferences. The capture
// is opened before the driver starts, so a card that does not open ends the run before anything is
// sent to the generator.
void ResponseSession::startMeasuring() {
  auto backend = makeCapture_ ? makeCapture_() : nullptr;
  if (!backend) {
    finish(false, "This build has no sound-card capture.");
    return;
  }
  auto opened = backend->open(ResponseDriver::captureFormat(plan_));
  if (!opened) {
    finish(false, opened.problem().message);
    return;
  }
  // check() passed in start(): the driver refuses nothing here.
  (void)driver_.start(plan_, *reportSinceBinding(), std::move(opened.value()));
}

void ResponseSession::stop() {
  // During the wait the driver has not started and would have no end to tell, so the session tells
  // it.
  if (waitingForReport_) {
    waitingForReport_ = false;
    waitLoop_.stopTimer();
    finish(false, "Stopped before the first step.");
    return;
  }
  driver_.stop();
}

void ResponseSession::finish(bool ok, const std::string& text) {
  events_.finished(ok, text);
}

std::string ResponseSession::endText(const ResponseEnd& end) const {
  const std::string measured = std::to_string(end.measured);
  const std::string steps = std::to_string(end.steps);
  std::string text;
  switch (end.kind) {
    case ResponseEnd::Kind::Completed:
      text = "Measured ";
      text += steps;
      text += " steps.";
      return text;
    case ResponseEnd::Kind::Stopped:
      text = "Stopped after step ";
      text += measured;
      text += " of ";
      text += steps;
      text += ".";
      return text;
    case ResponseEnd::Kind::GeneratorLost:
      text = "The generator was unplugged after step ";
      text += measured;
      text += " of ";
      text += steps;
      text += ".";
      return text;
    case ResponseEnd::Kind::WriteFailed:
      text = "The report of step ";
      // measured counts the finished steps, so the one that failed is the next: after 4 measured
      // steps the text names step 5.
      text += std::to_string(end.measured + 1);
      text += " could not be written.";
      return text;
    case ResponseEnd::Kind::SilentCard:
      text = "The capture device \"";
      text += plan_.input;
      text += "\" delivered nothing for ";
      text += std::to_string(ResponseDriver::CaptureGrace.count());
      text += " s.";
      return text;
    case ResponseEnd::Kind::CaptureFailed:
    case ResponseEnd::Kind::StepFailed:
      break;
  }
  return end.message;
}

std::optional<TReportBuffer> ResponseSession::reportSinceBinding() const {
  const LatestReport latest = link_.latestReport();
  // reportsBeforeBinding_ starts at 0, so before the first report, with a count of 0, there is
  // none either.
  if (latest.count <= reportsBeforeBinding_) {
    return std::nullopt;
  }
  return latest.HidInReport;
}

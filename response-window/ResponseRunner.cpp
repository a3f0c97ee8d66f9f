#include "response-window/ResponseRunner.h"

#include <QMetaObject>

namespace {

// How long Start waits for the generator's first report.
constexpr int ReportWaitMs = 1000;

QString qText(const std::string& text) {
  return QString::fromStdString(text);
}

ResponsePlan planOf(const ResponseSettings& settings) {
  ResponsePlan plan;
  plan.gen = settings.gen;
  plan.frequencies = settings.frequencies;
  plan.settle = std::chrono::milliseconds(settings.settleMs);
  plan.input = settings.input.toStdString();
  plan.rateHz = settings.rateHz;
  plan.reference = settings.reference;
  plan.restore = settings.restore;
  plan.distortion = true;  // the read-out gives each step's THD
  return plan;
}

}  // namespace

ResponseRunner::ResponseRunner(std::unique_ptr<hid::HidBackend> hid,
                               std::unique_ptr<hid::DeviceChangeSource> changes,
                               std::function<std::unique_ptr<audio::CaptureBackend>()> makeCapture)
    : link_(loop_, std::move(hid), std::move(changes)),
      binding_(link_),
      makeCapture_(std::move(makeCapture)),
      driver_(driverLoop_, generator_,
              {[this](std::size_t step, std::size_t steps, double hz) {
                 emit stepStarted(static_cast<int>(step), static_cast<int>(steps), hz);
               },
               [this](const ResponsePoint& point) { emit pointMeasured(point); },
               [this](const ResponseEnd& end) {
                 emit finished(end.kind == ResponseEnd::Kind::Completed, endText(end));
               }}) {
  reportWait_.setSingleShot(true);
  connect(&reportWait_, &QTimer::timeout, this, [this] {
    emit finished(false, tr("No report from the generator within %1 ms: the other generator's "
                            "settings are unknown. Let it report (the panel's generator does when "
                            "asked), then start again.")
                             .arg(ReportWaitMs));
  });
  binding_.setBindOnArrival(true);
  // The data bytes of a report sit at the output report's offsets: sent back as they came, they
  // keep the other generator exactly as the generator reports it.
  link_.events.Report = [this](const TReportBuffer& /*HidInReport*/) {
    if (reportWait_.isActive()) {
      reportWait_.stop();
      startMeasuring();
    }
  };
  link_.events.Bound = [this](const std::string& node) {
    emit generatorChanged(tr("Generator on %1").arg(qText(node)));
  };
  link_.events.Unplug = [this](const std::string& node) {
    if (node != binding_.boundNode()) {
      return;
    }
    reportsBeforeBinding_ = link_.latestReport().count;
    emit generatorChanged(tr("Generator unplugged"));
    driver_.generatorLost();
  };
  if (const auto bound = binding_.bind(); !bound) {
    QMetaObject::invokeMethod(
        this, [this, text = qText(bound.problem().text)] { emit generatorChanged(text); },
        Qt::QueuedConnection);
  } else {
    QMetaObject::invokeMethod(
        this,
        [this] { emit generatorChanged(tr("Generator on %1").arg(qText(binding_.boundNode()))); },
        Qt::QueuedConnection);
  }
}

ResponseRunner::~ResponseRunner() = default;

std::vector<audio::CaptureInput> ResponseRunner::inputs() const {
  auto backend = makeCapture_ ? makeCapture_() : nullptr;
  return backend ? backend->listInputs() : std::vector<audio::CaptureInput>{};
}

void ResponseRunner::start(const ResponseSettings& settings) {
  if (running() || reportWait_.isActive()) {
    return;
  }
  settings_ = settings;
  plan_ = planOf(settings);
  if (const auto checked = ResponseDriver::check(plan_); !checked) {
    emit finished(false, qText(checked.problem().message));
    return;
  }
  if (!link_.isBound() || binding_.lostGenerator()) {
    if (const auto bound = binding_.bind(); !bound) {
      emit finished(false, qText(bound.problem().text));
      return;
    }
  }
  // A report carries both generators: the other one is sent back as the latest report has it,
  // so without one nothing is sent.
  if (!reportSinceBinding()) {
    reportWait_.start(ReportWaitMs);
    return;
  }
  startMeasuring();
}

void ResponseRunner::startMeasuring() {
  auto backend = makeCapture_ ? makeCapture_() : nullptr;
  if (!backend) {
    emit finished(false, tr("This build has no sound-card capture."));
    return;
  }
  auto opened = backend->open(ResponseDriver::captureFormat(plan_));
  if (!opened) {
    emit finished(false, qText(opened.problem().message));
    return;
  }
  // check() passed in start(): the driver refuses nothing here.
  (void)driver_.start(plan_, *reportSinceBinding(), std::move(opened.value()));
}

void ResponseRunner::stop() {
  if (reportWait_.isActive()) {
    reportWait_.stop();
    emit finished(false, tr("Stopped before the first step."));
    return;
  }
  driver_.stop();
}

QString ResponseRunner::endText(const ResponseEnd& end) const {
  const auto measured = static_cast<qulonglong>(end.measured);
  const auto steps = static_cast<qulonglong>(end.steps);
  switch (end.kind) {
    case ResponseEnd::Kind::Completed:
      return tr("Measured %1 steps.").arg(steps);
    case ResponseEnd::Kind::Stopped:
      return tr("Stopped after step %1 of %2.").arg(measured).arg(steps);
    case ResponseEnd::Kind::GeneratorLost:
      return tr("The generator was unplugged after step %1 of %2.").arg(measured).arg(steps);
    case ResponseEnd::Kind::WriteFailed:
      return tr("The report of step %1 could not be written.").arg(measured + 1);
    case ResponseEnd::Kind::SilentCard:
      return tr("The capture device \"%1\" delivered nothing for %2 s.")
          .arg(settings_.input)
          .arg(static_cast<qlonglong>(ResponseDriver::CaptureGrace.count()));
    case ResponseEnd::Kind::CaptureFailed:
    case ResponseEnd::Kind::StepFailed:
      break;
  }
  return qText(end.message);
}

std::optional<TReportBuffer> ResponseRunner::reportSinceBinding() const {
  const LatestReport latest = link_.latestReport();
  if (latest.count <= reportsBeforeBinding_) {
    return std::nullopt;
  }
  return latest.HidInReport;
}

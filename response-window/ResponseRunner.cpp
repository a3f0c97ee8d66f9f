#include "response-window/ResponseRunner.h"

#include <QMetaObject>

#include "protocol/GenState.h"
#include "protocol/ReportLayout.h"

namespace {

constexpr unsigned CaptureChannels = 2;
constexpr unsigned BlocksPerSecond = 100;
// Beyond its own length, how long a capture may take before the card counts as silent.
constexpr int CaptureGraceMs = 10'000;
// How long Start waits for the generator's first report.
constexpr int ReportWaitMs = 1000;

QString qText(const std::string& text) {
  return QString::fromStdString(text);
}

}  // namespace

ResponseRunner::ResponseRunner(std::unique_ptr<hid::HidBackend> hid,
                               std::unique_ptr<hid::DeviceChangeSource> changes,
                               std::function<std::unique_ptr<audio::CaptureBackend>()> makeCapture)
    : link_(loop_, std::move(hid), std::move(changes)),
      binding_(link_),
      makeCapture_(std::move(makeCapture)) {
  settle_.setSingleShot(true);
  captureDeadline_.setSingleShot(true);
  reportWait_.setSingleShot(true);
  connect(&reportWait_, &QTimer::timeout, this, [this] {
    emit finished(false, tr("No report from the generator within %1 ms: the other generator's "
                            "settings are unknown. Let it report (the panel's generator does when "
                            "asked), then start again.")
                             .arg(ReportWaitMs));
  });
  connect(&settle_, &QTimer::timeout, this, &ResponseRunner::requestCapture);
  connect(&captureDeadline_, &QTimer::timeout, this, [this] {
    finish(false, tr("The capture device \"%1\" delivered nothing for %2 s.")
                      .arg(settings_.input)
                      .arg(CaptureGraceMs / 1000));
  });
  binding_.setBindOnArrival(true);
  // The data bytes of a report sit at the output report's offsets: sent back as they came, they
  // keep the other generator exactly as the generator reports it.
  link_.events.Report = [this](const TReportBuffer& /*HidInReport*/) {
    if (reportWait_.isActive()) {
      reportWait_.stop();
      begin();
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
    if (running()) {
      finish(false, tr("The generator was unplugged after step %1 of %2.")
                        .arg(sequence_->stepIndex())
                        .arg(sequence_->stepCount()));
    }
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

ResponseRunner::~ResponseRunner() {
  capture_.reset();
}

std::vector<audio::CaptureInput> ResponseRunner::inputs() const {
  auto backend = makeCapture_ ? makeCapture_() : nullptr;
  return backend ? backend->listInputs() : std::vector<audio::CaptureInput>{};
}

void ResponseRunner::start(const ResponseSettings& settings) {
  if (running() || reportWait_.isActive()) {
    return;
  }
  settings_ = settings;
  if (!link_.isBound() || binding_.lostGenerator()) {
    if (const auto bound = binding_.bind(); !bound) {
      emit finished(false, qText(bound.problem().text));
      return;
    }
  }
  // A report carries both generators: the other one is sent back as the latest report has it,
  // so without one nothing is sent.
  if (!latestReport()) {
    reportWait_.start(ReportWaitMs);
    return;
  }
  begin();
}

void ResponseRunner::begin() {
  const ResponseSettings& settings = settings_;
  auto backend = makeCapture_ ? makeCapture_() : nullptr;
  if (!backend) {
    emit finished(false, tr("This build has no sound-card capture."));
    return;
  }
  auto opened = backend->open(
      audio::CaptureFormat{settings.input.toStdString(), settings.rateHz, CaptureChannels});
  if (const auto* refusal = std::get_if<std::string>(&opened)) {
    emit finished(false, qText(*refusal));
    return;
  }
  capture_ = std::make_unique<audio::CaptureThread>(
      std::move(std::get<std::unique_ptr<audio::CaptureStream>>(opened)), CaptureChannels,
      settings.rateHz / BlocksPerSecond, [this] {
        // On the capture thread: the wake-up goes through the window thread's queue.
        QMetaObject::invokeMethod(this, &ResponseRunner::onCaptureWake, Qt::QueuedConnection);
      });
  before_ = latestReport();
  sequence_.emplace(settings.frequencies, settings.rateHz, settings.reference);
  sendStep();
}

void ResponseRunner::stop() {
  if (reportWait_.isActive()) {
    reportWait_.stop();
    emit finished(false, tr("Stopped before the first step."));
    return;
  }
  if (running()) {
    finish(
        false,
        tr("Stopped after step %1 of %2.").arg(sequence_->stepIndex()).arg(sequence_->stepCount()));
  }
}

void ResponseRunner::finish(bool ok, const QString& text) {
  settle_.stop();
  captureDeadline_.stop();
  capture_.reset();
  sequence_.reset();
  if (settings_.restore && before_ && !binding_.lostGenerator()) {
    static_cast<void>(link_.SendControlReport(*before_));
  }
  before_.reset();
  emit finished(ok, text);
}

std::optional<TReportBuffer> ResponseRunner::latestReport() const {
  const LatestReport latest = link_.latestReport();
  if (latest.count <= reportsBeforeBinding_) {
    return std::nullopt;
  }
  return latest.HidInReport;
}

TReportBuffer ResponseRunner::reportWith(double hz) const {
  TReportBuffer report = *before_;
  report[0] = 0;  // the report-ID slot: the generator's reports carry no report ID
  WriteGenBlock(GenBlockOfReport(report, settings_.gen), GenBlockFor(true, cwSine, hz));
  return report;
}

void ResponseRunner::sendStep() {
  if (!link_.SendControlReport(reportWith(sequence_->frequency()))) {
    finish(false,
           tr("The report of step %1 could not be written.").arg(sequence_->stepIndex() + 1));
    return;
  }
  emit stepStarted(static_cast<int>(sequence_->stepIndex()) + 1,
                   static_cast<int>(sequence_->stepCount()), sequence_->synthesized());
  settle_.start(settings_.settleMs);
}

void ResponseRunner::requestCapture() {
  if (!running()) {
    return;
  }
  const std::size_t frames = sequence_->captureFrames();
  capture_->request(frames);
  captureDeadline_.start(static_cast<int>(1000 * frames / settings_.rateHz) + CaptureGraceMs);
}

void ResponseRunner::onCaptureWake() {
  if (!running()) {
    return;
  }
  if (const auto failed = capture_->failure()) {
    finish(false, qText(*failed));
    return;
  }
  auto capture = capture_->take();
  if (!capture) {
    return;
  }
  captureDeadline_.stop();
  const auto judgement = sequence_->judge(capture->interleaved, capture->interrupted);
  switch (judgement.kind) {
    case ResponseSequence::Judgement::Kind::Measured:
      emit pointMeasured(judgement.point);
      if (sequence_->done()) {
        finish(true, tr("Measured %1 steps.").arg(judgement.point.step));
      } else {
        sendStep();
      }
      return;
    case ResponseSequence::Judgement::Kind::Again:
      settle_.start(settings_.settleMs);
      return;
    case ResponseSequence::Judgement::Kind::Failed:
      finish(false, qText(judgement.failure));
      return;
  }
}

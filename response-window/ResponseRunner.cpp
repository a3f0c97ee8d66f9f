#include "response-window/ResponseRunner.h"

#include <QMetaObject>

namespace {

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
  plan.seriesOhms = settings.seriesOhms;
  return plan;
}

}  // namespace

ResponseRunner::ResponseRunner(std::unique_ptr<hid::HidBackend> hid,
                               std::unique_ptr<hid::DeviceChangeSource> changes,
                               std::function<std::unique_ptr<audio::CaptureBackend>()> makeCapture)
    : session_(
          loop_, driverLoop_, waitLoop_, std::move(hid), std::move(changes), std::move(makeCapture),
          {[this](std::size_t step, std::size_t steps, double hz) {
             emit stepStarted(static_cast<int>(step), static_cast<int>(steps), hz);
           },
           [this](const ResponsePoint& point) { emit pointMeasured(point); },
           [this](const SessionEnd& end) { emit finished(end.ok(), endText(end)); },
           [this](const GeneratorState& state) { emit generatorChanged(generatorText(state)); }}) {
  // The first look once the window is connected: what it finds reaches the window.
  QMetaObject::invokeMethod(
      this, [this] { session_.bindFirst(); }, Qt::QueuedConnection);
}

ResponseRunner::~ResponseRunner() = default;

std::vector<audio::CaptureInput> ResponseRunner::inputs() const {
  return session_.inputs();
}

void ResponseRunner::start(const ResponseSettings& settings) {
  session_.start(planOf(settings));
}

void ResponseRunner::stop() {
  session_.stop();
}

QString ResponseRunner::generatorText(const GeneratorState& state) const {
  switch (state.kind) {
    case GeneratorState::Kind::Bound:
      return tr("Generator on %1").arg(qText(state.node));
    case GeneratorState::Kind::Unplugged:
      return tr("Generator unplugged");
    case GeneratorState::Kind::NotBound:
      break;
  }
  return qText(state.message);
}

QString ResponseRunner::endText(const SessionEnd& end) const {
  const auto measured = static_cast<qulonglong>(end.measured);
  const auto steps = static_cast<qulonglong>(end.steps);
  switch (end.kind) {
    case SessionEnd::Kind::Completed:
      return tr("Measured %1 steps.").arg(steps);
    case SessionEnd::Kind::Stopped:
      return tr("Stopped after step %1 of %2.").arg(measured).arg(steps);
    case SessionEnd::Kind::GeneratorLost:
      return tr("The generator was unplugged after step %1 of %2.").arg(measured).arg(steps);
    case SessionEnd::Kind::WriteFailed:
      return tr("The report of step %1 could not be written.").arg(measured + 1);
    case SessionEnd::Kind::SilentCard:
      // One pass: a "%2" in the device's name stays as it is.
      return tr("The capture device \"%1\" delivered nothing for %2 s.")
          .arg(qText(end.input), QString::number(end.silence.count()));
    case SessionEnd::Kind::NoFirstReport:
      return tr("No report from the generator within %1 ms: the other generator's "
                "settings are unknown. Let it report (the panel's generator does when "
                "asked), then start again.")
          .arg(static_cast<qlonglong>(end.reportWait.count()));
    case SessionEnd::Kind::StoppedWaiting:
      return tr("Stopped before the first step.");
    case SessionEnd::Kind::NoCapture:
      return tr("This build has no sound-card capture.");
    case SessionEnd::Kind::CaptureFailed:
    case SessionEnd::Kind::StepFailed:
    case SessionEnd::Kind::PlanRefused:
    case SessionEnd::Kind::NotBound:
    case SessionEnd::Kind::CaptureNotOpened:
      break;
  }
  return qText(end.message);
}

// The window's measurement: the generator link (binding the first generator that opens, so it
// runs beside the panel), the sound card and the shared ResponseDriver, driven by Qt's event loop
// on the window's thread. It waits for the generator's first report, opens the capture and hands
// both to the driver; it says what happens through its signals, and the window only shows them.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "audio/CaptureBackend.h"
#include "device/hid/qt/QtEventLoop.h"
#include "link/FirstThatOpensBinding.h"
#include "link/GeneratorLink.h"
#include "measure/ResponsePoint.h"
#include "measure/StepAnalysis.h"
#include "response-window/LinkResponseGenerator.h"
#include "response-window/QtResponseLoop.h"
#include "response/ResponseDriver.h"

struct ResponseSettings {
  int gen = 1;
  std::vector<double> frequencies;  // as typed: what the reports carry
  int settleMs = 100;
  QString input = QStringLiteral("default");
  unsigned rateHz = 48000;
  ReferenceInput reference = ReferenceInput::Left;
  bool restore = true;  // the generator back as it was when the measurement ends
};

class ResponseRunner : public QObject {
  Q_OBJECT

 public:
  ResponseRunner(std::unique_ptr<hid::HidBackend> hid,
                 std::unique_ptr<hid::DeviceChangeSource> changes,
                 std::function<std::unique_ptr<audio::CaptureBackend>()> makeCapture);
  ~ResponseRunner() override;

  // The capture devices the sound card layer lists.
  std::vector<audio::CaptureInput> inputs() const;
  bool running() const { return driver_.running(); }

  void start(const ResponseSettings& settings);
  // Ends the measurement; what was measured stays.
  void stop();

 signals:
  void stepStarted(int step, int steps, double synthesizedHz);
  void pointMeasured(const ResponsePoint& point);
  // ok: every step measured. The text says how it ended, for the status bar.
  void finished(bool ok, const QString& text);
  void generatorChanged(const QString& text);

 private:
  // Opens the capture and starts the driver, once a report is there.
  void startMeasuring();
  // How the driver's run ended, in the status bar's words.
  QString endText(const ResponseEnd& end) const;
  // The generator's latest report, as an output report, since the one bound now was bound.
  std::optional<TReportBuffer> reportSinceBinding() const;

  hid::QtEventLoop loop_;
  GeneratorLink link_;
  FirstThatOpensBinding binding_;
  std::function<std::unique_ptr<audio::CaptureBackend>()> makeCapture_;
  std::uint64_t reportsBeforeBinding_ = 0;  // the link's report count when a generator went
  ResponseSettings settings_;
  ResponsePlan plan_;
  QTimer reportWait_;
  LinkResponseGenerator generator_{link_, binding_};
  QtResponseLoop driverLoop_{this};
  ResponseDriver driver_;
};

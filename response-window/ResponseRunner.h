// The window's measurement: the generator link (binding the first generator that opens, so it
// runs beside the panel), the sound card's capture thread and the shared ResponseSequence, driven
// by Qt timers on the window's thread. It says what happens through its signals; the window only
// shows them.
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
#include "audio/CaptureThread.h"
#include "device/hid/qt/QtEventLoop.h"
#include "link/FirstThatOpensBinding.h"
#include "link/GeneratorLink.h"
#include "measure/ResponsePoint.h"
#include "response/ResponseSequence.h"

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
  bool running() const { return sequence_.has_value(); }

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
  // Opens the capture and sends the first step, once a report is there.
  void begin();
  void finish(bool ok, const QString& text);
  void sendStep();
  void requestCapture();
  void onCaptureWake();
  TReportBuffer reportWith(double hz) const;
  // The generator's latest report, as an output report, since the one bound now was bound.
  std::optional<TReportBuffer> latestReport() const;

  hid::QtEventLoop loop_;
  GeneratorLink link_;
  FirstThatOpensBinding binding_;
  std::function<std::unique_ptr<audio::CaptureBackend>()> makeCapture_;
  std::uint64_t reportsBeforeBinding_ = 0;  // the link's report count when a generator went
  ResponseSettings settings_;
  std::optional<TReportBuffer> before_;
  std::optional<ResponseSequence> sequence_;
  std::unique_ptr<audio::CaptureThread> capture_;
  QTimer settle_;
  QTimer captureDeadline_;
  QTimer reportWait_;
};

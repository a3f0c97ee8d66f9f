// The window's measurement: the toolkit-free ResponseSession (the link, the binding, the wait for
// the generator's first report, the driver) on Qt's event loop on the window's thread. It says
// what happens through its signals, with the session's ends worded in the window's language, and
// the window only shows them.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "audio/CaptureBackend.h"
#include "device/hid/qt/QtEventLoop.h"
#include "measure/ResponsePoint.h"
#include "measure/StepAnalysis.h"
#include "response-session/ResponseSession.h"
#include "response-window/QtResponseLoop.h"

struct ResponseSettings {
  int gen = 1;
  std::vector<double> frequencies;  // as typed: what the reports carry
  int settleMs = 100;
  QString input = QStringLiteral("default");
  unsigned rateHz = 48000;
  ReferenceInput reference = ReferenceInput::Left;
  bool restore = true;  // the generator back as it was when the measurement ends
  // The series resistor of an impedance measurement, in ohms; none: no impedance.
  std::optional<double> seriesOhms;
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
  bool running() const { return session_.running(); }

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
  // How the session's run ended, in the status bar's words.
  QString endText(const SessionEnd& end) const;
  QString generatorText(const GeneratorState& state) const;

  hid::QtEventLoop loop_;
  QtResponseLoop driverLoop_{this};
  QtResponseLoop waitLoop_{this};
  ResponseSession session_;
};

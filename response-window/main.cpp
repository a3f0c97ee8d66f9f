// tivolan-response: the frequency-response window beside the panel. The options fill in the
// window's settings; --start measures at once, and --csv, --png and --quit make an unattended run
// (a test rig, the end-to-end test) write its results and end.
#include <QApplication>

#include <QCommandLineParser>
#include <QTimer>
#include <cstdio>

#include "audio/CaptureBackend.h"
#include "device/hid/SystemDeviceChangeSource.h"
#include "device/hid/SystemHidBackend.h"
#include "response-window/ResponseWindow.h"
#include "response-window/WindowLanguage.h"
#include "tivolan/Version.h"

// The options are parsed before the window exists, so --help, --version and an unknown option end
// the process without opening a HID or capture back end. The exit status is 2 for refused
// settings, otherwise what the event loop returns.
int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName("tivolan-response");
  QApplication::setApplicationVersion(TIVOLAN_VERSION_TEXT);
  QApplication::setDesktopFileName("tivolan-response");
  // Built before the window and named, so it lasts until exec() has returned.
  const WindowLanguage language{QLocale()};

  QCommandLineParser parser;
  parser.setApplicationDescription(
      "Measures a device's gain and phase with the Tivolan generator and the sound card.");
  parser.addHelpOption();
  parser.addVersionOption();
  const QList<QCommandLineOption> options = {
      {"gen", "The generator to drive, 1 or 2.", "N"},
      {"from", "The first step's frequency.", "HZ"},
      {"to", "The last step's frequency.", "HZ"},
      {"steps", "The number of steps.", "N"},
      {"linear", "Equal differences instead of equal ratios."},
      {"settle", "The wait after each change before capturing.", "MS"},
      {"input", "The ALSA capture device.", "PCM"},
      {"reference", "The input wired to the generator: left, right or none.", "SIDE"},
      {"start", "Start measuring at once."},
      {"csv", "When the measurement ends, write its steps to FILE.", "FILE"},
      {"png", "When the measurement ends, write the plot to FILE.", "FILE"},
      {"quit", "Quit when the measurement ends; the exit status says whether it measured all."},
  };
  parser.addOptions(options);
  parser.process(application);

  ResponseWindow window(std::make_unique<ResponseRunner>(hid::makeSystemHidBackend(),
                                                         hid::makeSystemDeviceChangeSource(),
                                                         audio::makeSystemCaptureBackend));
  // Applied before show(), so a refused setting ends the run with its reason on stderr and no
  // window.
  QString problem = window.applyOptions(parser);
  if (!problem.isEmpty()) {
    std::fprintf(stderr, "tivolan-response: %s\n", qPrintable(problem));
    return 2;
  }
  window.show();
  if (parser.isSet("start")) {
    // Connected before the timer below is armed, so not even an immediate end is missed. The
    // lambda holds parser and window by reference; both are locals of main and outlive exec().
    QObject::connect(&window, &ResponseWindow::measurementEnded, &application,
                     [&](bool ok, const QString& text) {
                       std::fprintf(stderr, "tivolan-response: %s\n", qPrintable(text));
                       bool written = true;
                       if (parser.isSet("csv")) {
                         written = window.exportCsv(parser.value("csv")) && written;
                       }
                       if (parser.isSet("png")) {
                         // The export stands left of &&, so the plot is still written after a
                         // failed CSV, while written stays false and --quit gives 1.
                         written = window.exportPng(parser.value("png")) && written;
                       }
                       if (parser.isSet("quit")) {
                         QApplication::exit(ok && written ? 0 : 1);
                       }
                     });
    // Qt ignores exit() until the event loop runs. Started from the loop, a measurement that fails
    // at once can still quit.
    QTimer::singleShot(0, &window, &ResponseWindow::startMeasurement);
  }
  return QApplication::exec();
}

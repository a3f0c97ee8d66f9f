// Starts the program as its entry does, lets the event loop turn once after the first showing,
// and ends. A smoke test of the start-up and shutdown path, and the process to measure for
// start-up time and peak memory from outside (for example with /usr/bin/time -v).
#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "app/DeviceStateTexts.h"
#include "app/DoubleClickLabel.h"
#include "app/PanelApplication.h"
#include "app/frmMain.h"
#include "device/hid/sim/SimulatedBackend.h"

int main() {
  PanelApplication application("tivolan_startup_probe");

  // No generator: a backend without devices.
  TfmMain window(std::make_unique<hid::SimulatedBackend>(), nullptr);
  window.show();
  // Queued now, so it runs as soon as the event loop has started.
  QTimer::singleShot(0, &application, &QCoreApplication::quit);
  const int exitCode = QApplication::exec();

  // With no generator, the first showing leaves the window saying so; the window as designed,
  // before that, says the opposite.
  if (window.lblDeviceState->text() != DeviceNotDetectedText) {
    std::fputs("the window did not start as designed\n", stderr);
    return 1;
  }
  return exitCode;
}

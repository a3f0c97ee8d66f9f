// The panel's start as the program's entry makes it (app/main.cpp), with the first-paint probe:
// the same application, the same window over the system's HID devices and change reports.
#include "app/PanelApplication.h"
#include "app/frmMain.h"
#include "bench/FirstPaintProbe.h"
#include "device/hid/SystemDeviceChangeSource.h"
#include "device/hid/SystemHidBackend.h"

int main() {
  const auto mainStarted = bench::Clock::now();
  PanelApplication application("tivolan");

  TfmMain window(hid::makeSystemHidBackend(), hid::makeSystemDeviceChangeSource());
  const bench::FirstPaintProbe probe(mainStarted, &window);
  window.show();
  const int exitCode = QApplication::exec();
  return exitCode;
}

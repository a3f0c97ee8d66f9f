// The program's entry: one window, shown until the user closes it.
#include "app/PanelApplication.h"
#include "app/frmMain.h"
#include "device/hid/SystemDeviceChangeSource.h"
#include "device/hid/SystemHidBackend.h"

int main() {
  PanelApplication application("tivolan");

  TfmMain window(hid::makeSystemHidBackend(), hid::makeSystemDeviceChangeSource());
  fmMain = &window;
  window.show();
  const int exitCode = QApplication::exec();
  fmMain = nullptr;
  return exitCode;
}

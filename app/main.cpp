// The program's entry: one window, shown until the user closes it.
#include "app/PanelApplication.h"
#include "app/frmMain.h"
#include "device/hid/SystemDeviceChangeSource.h"
#include "device/hid/hidapi/HidapiBackend.h"

int main() {
  PanelApplication application("tivolan");

  TfmMain window(hid::makeHidapiBackend(), hid::makeSystemDeviceChangeSource());
  fmMain = &window;
  window.show();
  const int exitCode = QApplication::exec();
  fmMain = nullptr;
  return exitCode;
}

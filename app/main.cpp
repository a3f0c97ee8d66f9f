// The program's entry: one window, shown until the user closes it.
#include "app/PanelApplication.h"
#include "app/frmMain.h"
#include "device/hid/SystemDeviceChangeSource.h"
#include "device/hid/SystemHidBackend.h"

int main() {
  PanelApplication application("tivolan");

  TfmMain fmMain(hid::makeSystemHidBackend(), hid::makeSystemDeviceChangeSource());
  fmMain.show();
  return QApplication::exec();
}

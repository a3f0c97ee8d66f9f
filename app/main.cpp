// The program's entry: one window, shown until the user closes it.
#include <QApplication>

#include "app/PanelStyle.h"
#include "app/frmMain.h"
#include "device/hid/SystemDeviceChangeSource.h"
#include "device/hid/hidapi/HidapiBackend.h"

int main() {
  // The program has no command line: Qt is given the program's name and nothing else, so no
  // argument can change how it runs.
  int qtArgc = 1;
  char programName[] = "tivolan";
  char* qtArgv[] = {programName, nullptr};
  QApplication application(qtArgc, qtArgv);
  QApplication::setStyle(new PanelStyle);

  TfmMain window(hid::makeHidapiBackend(), hid::makeSystemDeviceChangeSource());
  fmMain = &window;
  window.show();
  const int exitCode = QApplication::exec();
  fmMain = nullptr;
  return exitCode;
}

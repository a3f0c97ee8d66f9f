// The program's entry: one window, shown until the user closes it, over the system's HID devices.
#include <windows.h>

#include "device/hid/SystemDeviceChangeSource.h"
#include "device/hid/SystemHidBackend.h"
#include "win32/MessageLoop.h"
#include "win32/frmMain.h"

int WINAPI wWinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, PWSTR /*commandLine*/,
                    int showCommand) {
  TfmMain window(hid::makeSystemHidBackend(), hid::makeSystemDeviceChangeSource());
  window.Show(showCommand);
  return win32::RunMessageLoop(window.handle());
}

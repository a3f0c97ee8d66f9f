// tivolan-response.exe: the frequency-response window beside the panel, over the system's HID
// devices and sound card, shown until the user closes it.
#include <windows.h>

#include "device/hid/SystemDeviceChangeSource.h"
#include "device/hid/SystemHidBackend.h"
#include "win32-response/ResponseWindow.h"
#include "win32-response/SystemCapture.h"
#include "win32/MessageLoop.h"

int WINAPI wWinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, PWSTR /*commandLine*/,
                    int showCommand) {
  ResponseWindow window(hid::makeSystemHidBackend(), hid::makeSystemDeviceChangeSource(),
                        systemCaptureFactory());
  window.Show(showCommand);
  return win32::RunMessageLoop(window.handle());
}

// tivolan-response.exe: the frequency-response window beside the panel, over the system's HID
// devices and sound card; its options fill in the window's settings (ResponseProgram.h).
#include <windows.h>

#include <memory>

#include "device/hid/SystemDeviceChangeSource.h"
#include "device/hid/SystemHidBackend.h"
#include "win32-response/ResponseProgram.h"
#include "win32-response/SystemCapture.h"

int WINAPI wWinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, PWSTR /*commandLine*/,
                    int showCommand) {
  return runResponseProgram(
      [] {
        return std::make_unique<ResponseWindow>(hid::makeSystemHidBackend(),
                                                hid::makeSystemDeviceChangeSource(),
                                                systemCaptureFactory());
      },
      showCommand);
}

// tivolan-response: the frequency-response window beside the panel.
#include <QApplication>

#include "audio/CaptureBackend.h"
#include "device/hid/SystemDeviceChangeSource.h"
#include "device/hid/SystemHidBackend.h"
#include "response-window/ResponseWindow.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName("tivolan-response");
  QApplication::setDesktopFileName("tivolan-response");
  ResponseWindow window(std::make_unique<ResponseRunner>(hid::makeSystemHidBackend(),
                                                         hid::makeSystemDeviceChangeSource(),
                                                         audio::makeSystemCaptureBackend));
  window.show();
  return QApplication::exec();
}

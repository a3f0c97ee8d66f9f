#include "win32-response/SystemCapture.h"

// No capture backend for this system yet: the window opens and says why it cannot measure.
ResponseSession::CaptureFactory systemCaptureFactory() {
  return nullptr;
}

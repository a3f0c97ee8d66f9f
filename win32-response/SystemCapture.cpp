/*
 * Returns the audio maker itself, uncalled, so no backend is created here.
 */
#include "win32-response/SystemCapture.h"

ResponseSession::CaptureFactory systemCaptureFactory() {
  return audio::makeSystemCaptureBackend;
}

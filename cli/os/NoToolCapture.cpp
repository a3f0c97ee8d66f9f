// No capture backend is built for this system (ALSA on Linux, WASAPI on Windows): response says so.
#include "cli/ToolCapture.h"

std::unique_ptr<audio::CaptureBackend> makeToolCapture() {
  return nullptr;
}

#include "cli/ToolCapture.h"

std::unique_ptr<audio::CaptureBackend> makeToolCapture() {
  return audio::makeSystemCaptureBackend();
}

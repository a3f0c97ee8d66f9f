// No capture backend is built for this system yet (WASAPI would be Windows'): response says so.
#include "cli/ToolCapture.h"

std::unique_ptr<audio::CaptureBackend> makeToolCapture() {
  return nullptr;
}

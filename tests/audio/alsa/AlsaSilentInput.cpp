// ALSA's null device, which its configuration always defines: zeros, as fast as they are read.
#include "tests/audio/SilentInput.h"

std::string silentInput() {
  return "null";
}

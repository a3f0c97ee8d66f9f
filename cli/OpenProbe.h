// Whether a device can be opened, and why not: what `list` shows and what binding skips.
#pragma once

#include <cstdint>
#include <string>

#include "device/hid/HidBackend.h"

// Why a device could not be opened, as the backend tells it.
struct OpenProbe {
  bool opened = false;
  bool accessDenied = false;  // the user lacks permission
  std::uint32_t errorCode = 0;
  std::string reason;  // the system's own text, UTF-8; empty when the backend gives none
};

// Opens the device and closes it again at once.
OpenProbe probeOpen(hid::HidBackend& backend, const std::string& instanceId);

// The panel's words for a generator the user may not open, for `list` and the error message.
std::string accessProblemText(const OpenProbe& probe);

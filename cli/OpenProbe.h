// Whether a device can be opened, and why not: what `list` shows and what binding skips.
#pragma once

#include <string>

#include "device/hid/HidBackend.h"

struct OpenProbe {
  bool opened = false;
  hid::OpenFailure failure;  // why, when it could not be opened
};

// Opens the device and closes it again at once.
OpenProbe probeOpen(hid::HidBackend& backend, const std::string& instanceId);

// The panel's status line for a generator the user cannot open, in the same words, with the
// system's own text after it where the line does not already carry it.
std::string openProblemText(const std::string& node, const OpenProbe& probe);

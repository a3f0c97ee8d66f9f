// The sound card's capture as the program uses it: the system's capture backend where one is
// built (os/SystemToolCapture.cpp), none elsewhere (os/NoToolCapture.cpp).
#pragma once

#include <memory>

#include "audio/CaptureBackend.h"

// Null where this build has no capture backend.
std::unique_ptr<audio::CaptureBackend> makeToolCapture();

// The active capture endpoints as the system's device enumerator lists them, with their friendly
// names and the default one marked. Called on a thread of the multithreaded apartment.
#pragma once

// clang-format off
#include <windows.h>
#include <mmdeviceapi.h>
// clang-format on

#include <string>

#include "audio/wasapi/EndpointChoice.h"
#include "base/Result.h"

namespace audio::wasapi {

// A problem: the system's words for why they cannot be listed.
base::Result<EndpointList, std::string> listCaptureEndpoints(IMMDeviceEnumerator& enumerator);

}  // namespace audio::wasapi

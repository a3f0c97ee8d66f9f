// Which capture endpoint a --input text names: its id, its friendly name, or "default" for the
// system's default capture endpoint. Pure and built on every system (the endpoints are listed
// through WASAPI on Windows, WasapiEndpoints.h), so the rule is tested everywhere.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "base/Result.h"

namespace audio::wasapi {

struct CaptureEndpoint {
  std::string id;    // IMMDevice::GetId, "{0.0.1.00000000}.{…}"
  std::string name;  // its friendly name, "Microphone (USB Audio)"
  bool isDefault = false;
  // Its mix format's rate and channels; 0 where it gives none.
  unsigned mixRateHz = 0;
  unsigned mixChannels = 0;
};

struct EndpointList {
  std::vector<CaptureEndpoint> endpoints;  // the active ones
  // Why none is marked default: the system's words when it has no default capture endpoint.
  std::string noDefault;
};

// The index of the endpoint `text` names: an id first, then a friendly name that only one
// endpoint has, then "default". A problem: the words for the user.
base::Result<std::size_t, std::string> chooseEndpoint(const EndpointList& list,
                                                      const std::string& text);

}  // namespace audio::wasapi

// A shared-mode capture stream as the capture thread reads it: the engine's packets, each taken
// whole when it signals, converted to floats; what a span cannot hold waits for the next read. A
// gap the engine reports (a discontinuity) makes the span that holds the frame after it an
// overrun; a packet marked silent is
// zeros; a failed call ends the stream with the system's words. A read never hangs: an endpoint
// that delivers nothing for `silentEndpointMs` ends it too.
#pragma once

// clang-format off
#include <windows.h>
#include <audioclient.h>
// clang-format on

#include <memory>
#include <string>
#include <vector>

#include "audio/CaptureBackend.h"
#include "audio/wasapi/Apartment.h"
#include "audio/wasapi/ComRef.h"
#include "audio/wasapi/SampleLayout.h"

namespace audio::wasapi {

// Long enough for any engine's period, and for an emulated machine's late one.
constexpr DWORD SilentEndpointMs = 5'000;

class WasapiStream final : public CaptureStream {
 public:
  // `client` has been started with `ready` as its event; both are the stream's from here on and
  // stopped and released on a thread of `apartment`. `name` is the endpoint's, for the words.
  WasapiStream(std::shared_ptr<Apartment> apartment, ComRef<IAudioClient> client,
               ComRef<IAudioCaptureClient> capture, HANDLE ready, SampleLayout layout,
               unsigned channels, std::string name, DWORD silentEndpointMs = SilentEndpointMs);
  ~WasapiStream() override;

  base::Result<ReadOutcome, CaptureProblem> read(std::span<float> interleaved) override;

 private:
  // Takes the engine's next packet, if any, into pending_ (empty before); a gap before it sets
  // `lost`. One at a time: a gap counts against the span its packet's first frame goes into.
  HRESULT takePacket(bool& lost);
  base::Failure<CaptureProblem> fail(const std::string& why) const;

  std::shared_ptr<Apartment> apartment_;
  ComRef<IAudioClient> client_;
  ComRef<IAudioCaptureClient> capture_;
  HANDLE ready_;
  SampleLayout layout_;
  unsigned channels_;
  std::string name_;
  DWORD silentEndpointMs_;
  // Frames of the last packets that the last span could not hold, for the next read.
  std::vector<float> pending_;
  std::size_t pendingAt_ = 0;
};

}  // namespace audio::wasapi

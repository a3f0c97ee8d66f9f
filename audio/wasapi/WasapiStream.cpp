#include "audio/wasapi/WasapiStream.h"

#include <algorithm>

#include "audio/wasapi/HresultText.h"

namespace audio::wasapi {
namespace {

// How long a read waits for the engine's signal before it looks again.
constexpr DWORD WaitSliceMs = 100;

}  // namespace

WasapiStream::WasapiStream(std::shared_ptr<Apartment> apartment, ComRef<IAudioClient> client,
                           ComRef<IAudioCaptureClient> capture, HANDLE ready, SampleLayout layout,
                           unsigned channels, std::string name, DWORD silentEndpointMs)
    : apartment_(std::move(apartment)),
      client_(std::move(client)),
      capture_(std::move(capture)),
      ready_(ready),
      layout_(layout),
      channels_(channels),
      name_(std::move(name)),
      silentEndpointMs_(silentEndpointMs) {}

WasapiStream::~WasapiStream() {
  apartment_->run([this] {
    client_->Stop();
    capture_.reset();
    client_.reset();
  });
  CloseHandle(ready_);
}

base::Result<ReadOutcome, CaptureProblem> WasapiStream::read(std::span<float> interleaved) {
  std::size_t filled = 0;
  bool lost = false;
  DWORD waitedMs = 0;
  for (;;) {
    const std::size_t taken = std::min(interleaved.size() - filled, pending_.size() - pendingAt_);
    std::copy_n(pending_.begin() + static_cast<std::ptrdiff_t>(pendingAt_), taken,
                interleaved.begin() + static_cast<std::ptrdiff_t>(filled));
    filled += taken;
    pendingAt_ += taken;
    if (filled == interleaved.size()) {
      return lost ? ReadOutcome::Overrun : ReadOutcome::Frames;
    }
    pending_.clear();
    pendingAt_ = 0;
    if (const HRESULT result = takePacket(lost); FAILED(result)) {
      return fail(hresultText(result));
    }
    if (!pending_.empty()) {
      waitedMs = 0;
      continue;
    }
    if (waitedMs >= silentEndpointMs_) {
      return fail("the endpoint delivered nothing for " + std::to_string(waitedMs) + " ms");
    }
    WaitForSingleObject(ready_, WaitSliceMs);
    waitedMs += WaitSliceMs;
  }
}

HRESULT WasapiStream::takePacket(bool& lost) {
  BYTE* data = nullptr;
  UINT32 frames = 0;
  DWORD flags = 0;
  const HRESULT result = capture_->GetBuffer(&data, &frames, &flags, nullptr, nullptr);
  if (result == AUDCLNT_S_BUFFER_EMPTY || FAILED(result)) {
    return result;
  }
  // The gap lies before the packet's first frame, which goes into the span being filled.
  if ((flags & AUDCLNT_BUFFERFLAGS_DATA_DISCONTINUITY) != 0) {
    lost = true;
  }
  pending_.assign(std::size_t{frames} * channels_, 0.0f);
  // A silent packet's bytes are to be ignored: it stands for zeros.
  if ((flags & AUDCLNT_BUFFERFLAGS_SILENT) == 0) {
    convertFrames({data, std::size_t{frames} * layout_.frameBytes()}, layout_, channels_, pending_);
  }
  return capture_->ReleaseBuffer(frames);
}

base::Failure<CaptureProblem> WasapiStream::fail(const std::string& why) const {
  return base::fail(CaptureProblem{"capture from \"" + name_ + "\" stopped: " + why});
}

}  // namespace audio::wasapi

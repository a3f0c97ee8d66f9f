// Reads a capture stream on a thread of its own, so the sound card is drained on time while the
// program's main thread sends reports and waits, and hands whole captures over on request.
// Contract: request(), take() and failure() are called by the owner's thread; wake is called on
// the capture thread (so it must be safe there: an event loop's post) once a requested capture is
// complete or the stream has failed.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "audio/CaptureBackend.h"

namespace audio {

struct Capture {
  std::vector<float> interleaved;
  // Frames were lost inside the capture (an overrun): its samples do not follow each other.
  bool interrupted = false;
};

class CaptureThread {
 public:
  CaptureThread(std::unique_ptr<CaptureStream> stream, unsigned channels, std::size_t blockFrames,
                std::function<void()> wake);
  ~CaptureThread();
  CaptureThread(const CaptureThread&) = delete;
  CaptureThread& operator=(const CaptureThread&) = delete;

  // Asks for `frames` frames, starting with the first block the thread begins to read after
  // this call: nothing captured before it counts. Replaces a request not yet taken.
  void request(std::size_t frames);
  // The requested capture once complete; empty before.
  std::optional<Capture> take();
  // Set once the stream has failed; no capture completes after that.
  std::optional<std::string> failure() const;

 private:
  void run();

  std::unique_ptr<CaptureStream> stream_;
  const unsigned channels_;
  const std::size_t blockFrames_;
  std::function<void()> wake_;

  mutable std::mutex mutex_;
  bool stopping_ = false;
  std::uint64_t requestSerial_ =
      0;                          // grows with each request, so a block straddling one is dropped
  std::size_t wantedFrames_ = 0;  // 0: no request open
  Capture filling_;
  std::optional<Capture> ready_;
  std::optional<std::string> failure_;
  std::thread thread_;
};

}  // namespace audio

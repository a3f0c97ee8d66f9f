// The sound-card layer's one seam: listing inputs and opening a capture stream. Each system's
// code is a backend of its own (alsa/ on Linux; WASAPI would be windows/), and the tests use a
// synthetic stream. Errors travel as texts for the user, naming the device; nothing throws.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace audio {

struct CaptureFormat {
  std::string device;  // the system's name for the input ("default", "hw:1,0", "hw:Loopback,1,0")
  unsigned rateHz = 48000;
  unsigned channels = 2;
};

struct CaptureInput {
  std::string device;       // what CaptureFormat::device takes
  std::string description;  // for a person choosing, possibly several lines
};

enum class ReadOutcome {
  Frames,   // the span is full
  Overrun,  // frames were lost before these: the span holds nothing usable; reading goes on
  Failed,   // the stream is gone (unplugged card, stopped server); failureText() says why
};

class CaptureStream {
 public:
  virtual ~CaptureStream() = default;
  // Blocks until the span (interleaved frames, samples in [-1, 1]) is full or something breaks.
  // Called by one thread only: the capture thread.
  virtual ReadOutcome read(std::span<float> interleaved) = 0;
  virtual std::string failureText() const = 0;
};

class CaptureBackend {
 public:
  virtual ~CaptureBackend() = default;
  virtual std::vector<CaptureInput> listInputs() = 0;
  // The stream running in exactly this format, or why not.
  virtual std::variant<std::unique_ptr<CaptureStream>, std::string> open(
      const CaptureFormat& format) = 0;
};

// The system's backend: ALSA on Linux (PipeWire and PulseAudio through their ALSA plugins).
std::unique_ptr<CaptureBackend> makeSystemCaptureBackend();

}  // namespace audio

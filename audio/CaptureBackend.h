// The sound-card layer's one seam: listing inputs and opening a capture stream. Each system's
// code is a backend of its own (alsa/ on Linux, wasapi/ on Windows), and the tests use a
// synthetic stream.
//
// audio/'s one way to fail: what the card or the system refuses (an open, a read) comes back as a
// base::Result whose CaptureProblem holds the words for the user, naming the device. Nothing
// throws.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/Result.h"

namespace audio {

struct CaptureFormat {
  // The system's name for the input: ALSA's ("default", "hw:1,0", "hw:Loopback,1,0"); on Windows
  // an endpoint's id or friendly name. "default" is the system's default input on both.
  std::string device;
  unsigned rateHz = 48000;
  unsigned channels = 2;
};

struct CaptureInput {
  std::string device;       // what CaptureFormat::device takes
  std::string description;  // for a person choosing, possibly several lines
  bool isDefault = false;   // the system's default input
  // The format the input runs at by itself, where the system says (WASAPI's mix format); 0 where
  // it does not (ALSA's devices take what is asked).
  unsigned rateHz = 0;
  unsigned channels = 0;
};

// Why the card could not be opened or read, for the user.
struct CaptureProblem {
  std::string message;
};

enum class ReadOutcome {
  Frames,   // the span is full
  Overrun,  // frames were lost before these: the span holds nothing usable; reading goes on
};

class CaptureStream {
 public:
  virtual ~CaptureStream() = default;
  // Blocks until the span (interleaved frames, samples in [-1, 1]) is full or something breaks.
  // Called by one thread only: the capture thread. A problem: the stream is gone (unplugged
  // card, stopped server).
  virtual base::Result<ReadOutcome, CaptureProblem> read(std::span<float> interleaved) = 0;
};

class CaptureBackend {
 public:
  virtual ~CaptureBackend() = default;
  virtual std::vector<CaptureInput> listInputs() = 0;
  // The stream running in exactly this format, or why not.
  virtual base::Result<std::unique_ptr<CaptureStream>, CaptureProblem> open(
      const CaptureFormat& format) = 0;
};

// The system's backend: ALSA on Linux (PipeWire and PulseAudio through their ALSA plugins),
// WASAPI on Windows.
std::unique_ptr<CaptureBackend> makeSystemCaptureBackend();

}  // namespace audio

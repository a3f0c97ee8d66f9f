// The generator's sound on an ALSA playback device (with snd-aloop, a loopback a capture can read
// back), rendered on a thread of its own so the uhid loop never waits for the sound card.
// Contract: show() is called by the main thread; the thread only reads what show() left.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "tools/virtual-generator/SoundingGenerator.h"

class AudioOutput {
 public:
  // Opens the device (throws std::runtime_error with the reason) and starts the thread.
  AudioOutput(const std::string& device, unsigned rateHz, unsigned bufferMs,
              std::unique_ptr<SoundingGenerator> sound);
  ~AudioOutput();
  AudioOutput(const AudioOutput&) = delete;
  AudioOutput& operator=(const AudioOutput&) = delete;

  // The channels' states from now on.
  void show(const ChannelStates& states);
  // Times the device ran dry (the thread was late); each is a gap in the sound.
  unsigned long underruns() const { return underruns_.load(); }
  // Writes the device refused otherwise, each followed by a restart.
  unsigned long failures() const { return failures_.load(); }

 private:
  void run();

  struct Pcm;
  std::unique_ptr<Pcm> pcm_;
  std::unique_ptr<SoundingGenerator> sound_;
  unsigned periodFrames_ = 0;
  std::mutex mutex_;
  ChannelStates states_;
  std::atomic<bool> stopping_{false};
  std::atomic<unsigned long> underruns_{0};
  std::atomic<unsigned long> failures_{0};
  std::thread thread_;
};

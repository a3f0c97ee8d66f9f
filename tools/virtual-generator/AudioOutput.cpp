#include "tools/virtual-generator/AudioOutput.h"

#include <alsa/asoundlib.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <vector>

namespace {

constexpr unsigned PeriodsPerBuffer = 4;
constexpr unsigned Channels = 2;
// A device that keeps refusing is not retried in a tight loop.
constexpr unsigned long FailuresBeforePause = 10;

}  // namespace

struct AudioOutput::Pcm {
  snd_pcm_t* handle = nullptr;
  ~Pcm() {
    if (handle != nullptr) {
      snd_pcm_close(handle);
    }
  }
};

AudioOutput::AudioOutput(const std::string& device, unsigned rateHz, unsigned bufferMs,
                         std::unique_ptr<SoundingGenerator> sound)
    : pcm_(std::make_unique<Pcm>()), sound_(std::move(sound)) {
  states_.fill(powerOnChannel());
  const auto fail = [&](const std::string& what, int error) {
    throw std::runtime_error("audio device \"" + device + "\": " + what + ": " +
                             snd_strerror(error));
  };
  if (const int error = snd_pcm_open(&pcm_->handle, device.c_str(), SND_PCM_STREAM_PLAYBACK, 0);
      error < 0) {
    fail("cannot open", error);
  }
  // Float samples, so the device under test's curve is not buried in 16-bit steps; a period a
  // quarter of the buffer, which is the latency a measurement's settling time must cover.
  const unsigned bufferUs = bufferMs * 1000;
  if (const int error =
          snd_pcm_set_params(pcm_->handle, SND_PCM_FORMAT_FLOAT_LE, SND_PCM_ACCESS_RW_INTERLEAVED,
                             Channels, rateHz, 0, bufferUs);
      error < 0) {
    fail("cannot play 2 channels of float at " + std::to_string(rateHz) + " Hz", error);
  }
  snd_pcm_uframes_t buffer = 0;
  snd_pcm_uframes_t period = 0;
  snd_pcm_get_params(pcm_->handle, &buffer, &period);
  periodFrames_ =
      period != 0 ? static_cast<unsigned>(period) : rateHz * bufferMs / 1000 / PeriodsPerBuffer;
  thread_ = std::thread([this] { run(); });
}

AudioOutput::~AudioOutput() {
  stopping_ = true;
  thread_.join();
}

void AudioOutput::show(const ChannelStates& states) {
  std::lock_guard lock(mutex_);
  states_ = states;
}

void AudioOutput::run() {
  std::vector<float> frames(static_cast<std::size_t>(periodFrames_) * Channels);
  while (!stopping_) {
    ChannelStates states;
    {
      std::lock_guard lock(mutex_);
      states = states_;
    }
    sound_->render(states, frames);
    std::size_t done = 0;
    while (done < periodFrames_ && !stopping_) {
      const snd_pcm_sframes_t written =
          snd_pcm_writei(pcm_->handle, frames.data() + done * Channels, periodFrames_ - done);
      if (written >= 0) {
        done += static_cast<std::size_t>(written);
      } else if (written == -EPIPE || written == -ESTRPIPE) {
        ++underruns_;
        snd_pcm_recover(pcm_->handle, static_cast<int>(written), 1);
      } else if (written != -EINTR && written != -EAGAIN) {
        // Anything else: start the device again rather than fall silent for good; a device that
        // is gone keeps failing, and the generator goes on without sound.
        ++failures_;
        snd_pcm_prepare(pcm_->handle);
        if (failures_ % FailuresBeforePause == 0) {
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
      }
    }
  }
}

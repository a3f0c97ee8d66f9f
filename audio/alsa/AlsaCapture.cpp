// The capture seam over ALSA's library. The stream is opened in blocking mode: the capture thread
// does nothing but wait for the next period.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "audio/CaptureBackend.h"
#include "audio/alsa/AlsaLibrary.h"

namespace audio {
namespace {

// A period of about 10 ms keeps the hand-over prompt; a buffer of many periods lets a busy
// machine (or an emulated one) fall behind for a while without losing frames.
constexpr unsigned PeriodMicroseconds = 10'000;
constexpr unsigned BufferMicroseconds = 500'000;
// The configuration's name for the system's default input.
constexpr const char* DefaultPcm = "default";

std::string quoted(const std::string& text) {
  return "\"" + text + "\"";
}

struct SampleFormat {
  snd_pcm_format_t format;
  double fullScale;  // the integer that stands for 1.0
};
// Float first (no scaling), then what cards offer natively.
constexpr SampleFormat Formats[] = {
    {SND_PCM_FORMAT_FLOAT_LE, 1.0},
    {SND_PCM_FORMAT_S32_LE, 2147483648.0},
    {SND_PCM_FORMAT_S16_LE, 32768.0},
};

class AlsaCaptureStream final : public CaptureStream {
 public:
  AlsaCaptureStream(const AlsaLibrary& alsa, snd_pcm_t* pcm, SampleFormat format, unsigned channels,
                    std::string device)
      : alsa_(alsa), pcm_(pcm), format_(format), channels_(channels), device_(std::move(device)) {}
  ~AlsaCaptureStream() override { alsa_.snd_pcm_close(pcm_); }

  base::Result<ReadOutcome, CaptureProblem> read(std::span<float> interleaved) override {
    const snd_pcm_uframes_t frames = interleaved.size() / channels_;
    raw_.resize(interleaved.size() * 4);
    snd_pcm_uframes_t done = 0;
    bool overran = false;
    while (done < frames) {
      std::uint8_t* at = raw_.data() + done * channels_ * bytesPerSample();
      const snd_pcm_sframes_t got = alsa_.snd_pcm_readi(pcm_, at, frames - done);
      if (got >= 0) {
        done += static_cast<snd_pcm_uframes_t>(got);
        continue;
      }
      if (got == -EPIPE || got == -ESTRPIPE) {
        // Frames were lost: start again, and say so once the span is full.
        overran = true;
        if (const int error = alsa_.snd_pcm_recover(pcm_, static_cast<int>(got), 1); error < 0) {
          return fail(error);
        }
        alsa_.snd_pcm_start(pcm_);
        continue;
      }
      if (got == -EINTR || got == -EAGAIN) {
        continue;
      }
      return fail(static_cast<int>(got));
    }
    convert(interleaved);
    return overran ? ReadOutcome::Overrun : ReadOutcome::Frames;
  }

 private:
  std::size_t bytesPerSample() const {
    return static_cast<std::size_t>(alsa_.snd_pcm_format_physical_width(format_.format) / 8);
  }
  base::Failure<CaptureProblem> fail(int error) const {
    return base::fail(CaptureProblem{"capture from " + quoted(device_) +
                                     " stopped: " + alsa_.snd_strerror(error)});
  }
  void convert(std::span<float> out) const {
    for (std::size_t i = 0; i < out.size(); ++i) {
      const std::uint8_t* at = raw_.data() + i * bytesPerSample();
      switch (format_.format) {
        case SND_PCM_FORMAT_FLOAT_LE: {
          float value = 0.0f;
          std::memcpy(&value, at, sizeof value);
          out[i] = value;
          break;
        }
        case SND_PCM_FORMAT_S32_LE: {
          std::int32_t value = 0;
          std::memcpy(&value, at, sizeof value);
          out[i] = static_cast<float>(value / format_.fullScale);
          break;
        }
        default: {
          std::int16_t value = 0;
          std::memcpy(&value, at, sizeof value);
          out[i] = static_cast<float>(value / format_.fullScale);
          break;
        }
      }
    }
  }

  const AlsaLibrary& alsa_;
  snd_pcm_t* pcm_;
  SampleFormat format_;
  unsigned channels_;
  std::string device_;
  std::vector<std::uint8_t> raw_;
};

// Sets the format; the text says what the card refused, and what it offers instead.
std::string configure(const AlsaLibrary& alsa, snd_pcm_t* pcm, const CaptureFormat& format,
                      SampleFormat& chosen) {
  snd_pcm_hw_params_t* hw = nullptr;
  if (const int error = alsa.snd_pcm_hw_params_malloc(&hw); error < 0) {
    return std::string("its configuration cannot be held: ") + alsa.snd_strerror(error);
  }
  const std::unique_ptr<snd_pcm_hw_params_t, decltype(alsa.snd_pcm_hw_params_free)> held(
      hw, alsa.snd_pcm_hw_params_free);
  if (const int error = alsa.snd_pcm_hw_params_any(pcm, hw); error < 0) {
    return std::string("it offers no configuration: ") + alsa.snd_strerror(error);
  }
  alsa.snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED);
  bool formatFound = false;
  for (const SampleFormat& candidate : Formats) {
    if (alsa.snd_pcm_hw_params_test_format(pcm, hw, candidate.format) == 0) {
      alsa.snd_pcm_hw_params_set_format(pcm, hw, candidate.format);
      chosen = candidate;
      formatFound = true;
      break;
    }
  }
  if (!formatFound) {
    return "it offers none of the sample formats float, 32-bit or 16-bit little-endian";
  }
  if (alsa.snd_pcm_hw_params_set_channels(pcm, hw, format.channels) < 0) {
    unsigned low = 0;
    unsigned high = 0;
    alsa.snd_pcm_hw_params_get_channels_min(hw, &low);
    alsa.snd_pcm_hw_params_get_channels_max(hw, &high);
    return "it refuses " + std::to_string(format.channels) + " channels (it offers " +
           std::to_string(low) + (high != low ? " to " + std::to_string(high) : "") + ")";
  }
  if (alsa.snd_pcm_hw_params_set_rate(pcm, hw, format.rateHz, 0) < 0) {
    unsigned low = 0;
    unsigned high = 0;
    int dir = 0;
    alsa.snd_pcm_hw_params_get_rate_min(hw, &low, &dir);
    alsa.snd_pcm_hw_params_get_rate_max(hw, &high, &dir);
    return "it refuses " + std::to_string(format.rateHz) + " Hz (it offers " + std::to_string(low) +
           (high != low ? " to " + std::to_string(high) : "") + " Hz)";
  }
  unsigned period = PeriodMicroseconds;
  unsigned buffer = BufferMicroseconds;
  int dir = 0;
  alsa.snd_pcm_hw_params_set_buffer_time_near(pcm, hw, &buffer, &dir);
  alsa.snd_pcm_hw_params_set_period_time_near(pcm, hw, &period, &dir);
  if (const int error = alsa.snd_pcm_hw_params(pcm, hw); error < 0) {
    return std::string("it refuses the configuration: ") + alsa.snd_strerror(error);
  }
  return {};
}

// ALSA's library prints its own complaints on standard error; the backend's texts already say
// what went wrong, in the program's voice.
extern "C" void quietAlsa(const char* /*file*/, int /*line*/, const char* /*function*/,
                          int /*error*/, const char* /*format*/, ...) {}

class AlsaCaptureBackend final : public CaptureBackend {
 public:
  AlsaCaptureBackend() : alsa_(alsaLibrary()) {
    if (alsa_ != nullptr) {
      alsa_->snd_lib_error_set_handler(quietAlsa);
    }
  }

  std::vector<CaptureInput> listInputs() override {
    std::vector<CaptureInput> inputs;
    if (alsa_ == nullptr) {
      return inputs;
    }
    void** hints = nullptr;
    if (alsa_->snd_device_name_hint(-1, "pcm", &hints) < 0) {
      return inputs;
    }
    for (void** hint = hints; *hint != nullptr; ++hint) {
      char* name = alsa_->snd_device_name_get_hint(*hint, "NAME");
      char* description = alsa_->snd_device_name_get_hint(*hint, "DESC");
      char* direction = alsa_->snd_device_name_get_hint(*hint, "IOID");
      // No direction means both.
      if (name != nullptr && (direction == nullptr || std::string(direction) == "Input")) {
        inputs.push_back({name, description != nullptr ? description : "",
                          std::string(name) == DefaultPcm, 0, 0});
      }
      std::free(name);
      std::free(description);
      std::free(direction);
    }
    alsa_->snd_device_name_free_hint(hints);
    // ALSA's configuration always defines its default device (alsa.conf's pcm.default), which
    // --input takes when it is not given, but lists it among the hints only where a file names
    // it: it heads the list, marked, either way.
    const bool defaultListed =
        std::any_of(inputs.begin(), inputs.end(),
                    [](const CaptureInput& input) { return input.device == DefaultPcm; });
    if (!defaultListed) {
      inputs.insert(inputs.begin(), {DefaultPcm, "the configuration's default device", true, 0, 0});
    }
    addHardwareInputs(inputs);
    return inputs;
  }

  base::Result<std::unique_ptr<CaptureStream>, CaptureProblem> open(
      const CaptureFormat& format) override {
    if (alsa_ == nullptr) {
      return base::fail(CaptureProblem{"cannot capture from " + quoted(format.device) +
                                       ": ALSA's library cannot be loaded (" +
                                       alsaLibraryProblem() + ")"});
    }
    snd_pcm_t* pcm = nullptr;
    if (const int error =
            alsa_->snd_pcm_open(&pcm, format.device.c_str(), SND_PCM_STREAM_CAPTURE, 0);
        error < 0) {
      // ENOENT is ALSA's word for an unknown name, ENODEV for a card that is not there.
      const bool missing = error == -ENOENT || error == -ENODEV;
      return base::fail(CaptureProblem{"cannot open the capture device " + quoted(format.device) +
                                       ": " +
                                       (missing ? "no such device (`arecord -L` lists them)"
                                                : std::string(alsa_->snd_strerror(error)))});
    }
    SampleFormat chosen = Formats[0];
    if (const std::string refusal = configure(*alsa_, pcm, format, chosen); !refusal.empty()) {
      alsa_->snd_pcm_close(pcm);
      return base::fail(CaptureProblem{"the capture device " + quoted(format.device) +
                                       " cannot be used: " + refusal});
    }
    if (const int error = alsa_->snd_pcm_prepare(pcm); error < 0) {
      alsa_->snd_pcm_close(pcm);
      return base::fail(CaptureProblem{"the capture device " + quoted(format.device) +
                                       " cannot start: " + alsa_->snd_strerror(error)});
    }
    alsa_->snd_pcm_start(pcm);
    return std::unique_ptr<CaptureStream>(
        std::make_unique<AlsaCaptureStream>(*alsa_, pcm, chosen, format.channels, format.device));
  }

 private:
  // Every card's capture devices as "hw:CARD=<id>,DEV=<n>", where the configuration's hints
  // (which list only what its files name) have not given them already.
  void addHardwareInputs(std::vector<CaptureInput>& inputs) const {
    snd_ctl_card_info_t* card = nullptr;
    snd_pcm_info_t* pcm = nullptr;
    if (alsa_->snd_ctl_card_info_malloc(&card) < 0) {
      return;
    }
    if (alsa_->snd_pcm_info_malloc(&pcm) < 0) {
      alsa_->snd_ctl_card_info_free(card);
      return;
    }
    for (int number = -1; alsa_->snd_card_next(&number) == 0 && number >= 0;) {
      snd_ctl_t* control = nullptr;
      if (alsa_->snd_ctl_open(&control, ("hw:" + std::to_string(number)).c_str(), 0) < 0) {
        continue;
      }
      if (alsa_->snd_ctl_card_info(control, card) == 0) {
        const std::string id = alsa_->snd_ctl_card_info_get_id(card);
        const std::string cardName = alsa_->snd_ctl_card_info_get_name(card);
        for (int device = -1;
             alsa_->snd_ctl_pcm_next_device(control, &device) == 0 && device >= 0;) {
          alsa_->snd_pcm_info_set_device(pcm, static_cast<unsigned>(device));
          alsa_->snd_pcm_info_set_subdevice(pcm, 0);
          alsa_->snd_pcm_info_set_stream(pcm, SND_PCM_STREAM_CAPTURE);
          if (alsa_->snd_ctl_pcm_info(control, pcm) < 0) {
            continue;  // a playback-only device
          }
          const std::string name = "hw:CARD=" + id + ",DEV=" + std::to_string(device);
          const bool listed =
              std::any_of(inputs.begin(), inputs.end(),
                          [&](const CaptureInput& in) { return in.device == name; });
          if (!listed) {
            inputs.push_back({name,
                              cardName + ", " + alsa_->snd_pcm_info_get_name(pcm) +
                                  "\nthe card's device itself, without conversion",
                              false, 0, 0});
          }
        }
      }
      alsa_->snd_ctl_close(control);
    }
    alsa_->snd_pcm_info_free(pcm);
    alsa_->snd_ctl_card_info_free(card);
  }

  const AlsaLibrary* alsa_;
};

}  // namespace

std::unique_ptr<CaptureBackend> makeSystemCaptureBackend() {
  return std::make_unique<AlsaCaptureBackend>();
}

}  // namespace audio

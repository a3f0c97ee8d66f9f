#include "audio/sim/SimulatedCapture.h"

#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>

namespace audio {
namespace {

// The generator's level at the inputs: -6 dBFS.
constexpr double ToneAmplitude = 0.5;

class SimulatedStream final : public CaptureStream {
 public:
  explicit SimulatedStream(const SimulatedBench& bench)
      : bench_(bench), next_(std::chrono::steady_clock::now()) {}

  base::Result<ReadOutcome, CaptureProblem> read(std::span<float> interleaved) override {
    const std::size_t frames = interleaved.size() / 2;
    if (bench_.realTime) {
      next_ += std::chrono::duration_cast<std::chrono::steady_clock::duration>(
          std::chrono::duration<double>(static_cast<double>(frames) / bench_.rateHz));
      std::this_thread::sleep_until(next_);
    }
    const SimulatedTone tone = bench_.tone();
    const std::complex<double> h = tone.sounding ? bench_.dut(tone.hz) : 0.0;
    const double step = 2.0 * std::numbers::pi * tone.hz / bench_.rateHz;
    for (std::size_t i = 0; i < frames; ++i) {
      const double amplitude = tone.sounding ? ToneAmplitude : 0.0;
      interleaved[2 * i] = static_cast<float>(amplitude * std::cos(phase_));
      const double dut = amplitude * std::abs(h) * std::cos(phase_ + std::arg(h));
      interleaved[2 * i + 1] = static_cast<float>(bench_.shape ? bench_.shape(dut) : dut);
      phase_ = std::fmod(phase_ + step, 2.0 * std::numbers::pi);
    }
    return ReadOutcome::Frames;
  }

 private:
  SimulatedBench bench_;
  std::chrono::steady_clock::time_point next_;
  double phase_ = 0.0;
};

class SimulatedBackend final : public CaptureBackend {
 public:
  explicit SimulatedBackend(SimulatedBench bench) : bench_(std::move(bench)) {}

  std::vector<CaptureInput> listInputs() override {
    return {{bench_.device, "A bench made of arithmetic"}};
  }

  base::Result<std::unique_ptr<CaptureStream>, CaptureProblem> open(
      const CaptureFormat& format) override {
    if (format.device != bench_.device) {
      return base::fail(CaptureProblem{"cannot open the capture device \"" + format.device +
                                       "\": no such device"});
    }
    if (format.rateHz != bench_.rateHz || format.channels != 2) {
      return base::fail(CaptureProblem{"the capture device \"" + format.device +
                                       "\" cannot be used: it takes " +
                                       std::to_string(bench_.rateHz) + " Hz and 2 channels only"});
    }
    return std::unique_ptr<CaptureStream>(std::make_unique<SimulatedStream>(bench_));
  }

 private:
  SimulatedBench bench_;
};

}  // namespace

std::unique_ptr<CaptureBackend> makeSimulatedCapture(SimulatedBench bench) {
  return std::make_unique<SimulatedBackend>(std::move(bench));
}

}  // namespace audio

#include "tools/virtual-generator/SoundingGenerator.h"

SoundingGenerator::SoundingGenerator(unsigned rateHz, std::optional<SimulatedDut> dut, int dutGen)
    : dds_{DdsChannel(rateHz, OutputFullScale), DdsChannel(rateHz, OutputFullScale)},
      dut_(std::move(dut)),
      dutGen_(dutGen) {}

void SoundingGenerator::render(const ChannelStates& states, std::span<float> interleaved) {
  const std::size_t frames = interleaved.size() / 2;
  for (std::size_t c = 0; c < ChannelCount; ++c) {
    scratch_[c].resize(frames);
    // Both accumulators run whatever the wiring, as both DDS chips do.
    dds_[c].render(states[c], scratch_[c]);
  }
  std::vector<float>* left = &scratch_[0];
  std::vector<float>* right = &scratch_[1];
  if (dut_) {
    // The driven generator to both sides, the right one through the device.
    const auto driven = static_cast<std::size_t>(dutGen_ - 1);
    left = &scratch_[driven];
    right = &scratch_[1 - driven];
    *right = *left;
    dut_->process(*right);
  }
  for (std::size_t i = 0; i < frames; ++i) {
    interleaved[2 * i] = (*left)[i];
    interleaved[2 * i + 1] = (*right)[i];
  }
}

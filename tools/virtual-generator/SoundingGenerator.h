// What the generator's two output sockets carry, as stereo audio frames. Normally generator 1 on
// the left and generator 2 on the right. With a device under test, the bench's wiring instead:
// one generator straight to the left (the reference) and through the device to the right.
#pragma once

#include <array>
#include <optional>
#include <span>

#include "tools/virtual-generator/DdsChannel.h"
#include "tools/virtual-generator/GeneratorModel.h"
#include "tools/virtual-generator/SimulatedDut.h"

using ChannelStates = std::array<ChannelState, ChannelCount>;

// Half of full scale: a gain stage of up to +6 dB in the device still fits.
inline constexpr double OutputFullScale = 0.5;

class SoundingGenerator {
 public:
  // dut and dutGen (1 or 2) go together: without a device each generator has its side.
  SoundingGenerator(unsigned rateHz, std::optional<SimulatedDut> dut, int dutGen);

  // Fills interleaved stereo frames with the next sound of the channels in these states.
  void render(const ChannelStates& states, std::span<float> interleaved);

 private:
  std::array<DdsChannel, ChannelCount> dds_;
  std::optional<SimulatedDut> dut_;
  int dutGen_;
  std::array<std::vector<float>, ChannelCount> scratch_;
};

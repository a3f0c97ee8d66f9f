// One channel of the generator as it sounds: the DDS's 28-bit phase accumulator advanced by the
// tuning word at every tick of the 25 MHz clock, read at the audio rate, shaped by the control
// word (sine, triangle, square as the AD9833 makes them) and silent when the channel is stopped.
// The accumulator runs on across changes, as the chip's does, so a new frequency starts where the
// old one left off.
#pragma once

#include <cstdint>
#include <span>

#include "tools/virtual-generator/GeneratorModel.h"

// The tuning word the channel's FREQ0 words load.
std::uint32_t tuningWordOf(const ChannelState& state);

class DdsChannel {
 public:
  DdsChannel(unsigned rateHz, double fullScale);

  // Fills out with the next samples of the channel in this state.
  void render(const ChannelState& state, std::span<float> out);

 private:
  unsigned rateHz_;
  double fullScale_;
  std::uint32_t phase_ = 0;           // the accumulator, 28 bits
  std::uint64_t clockRemainder_ = 0;  // 25 MHz ticks owed, times the audio rate
  bool oddTurns_ = false;             // the accumulator's wraps, counted modulo 2
};

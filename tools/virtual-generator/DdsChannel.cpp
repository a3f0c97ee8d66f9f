#include "tools/virtual-generator/DdsChannel.h"

#include <cmath>
#include <numbers>

#include "protocol/DdsWords.h"
#include "protocol/ReportLayout.h"

namespace {

constexpr std::uint32_t PhaseMask = TuningWordScale - 1;
constexpr int HalfWordBits = 14;
constexpr std::uint16_t HalfWordMask = (1u << HalfWordBits) - 1;

// The AD9833's control bits that shape the output.
constexpr std::uint16_t ModeBit = 1u << 1;     // triangle, when the square is off
constexpr std::uint16_t Div2Bit = 1u << 3;     // square of the MSB itself, not halved
constexpr std::uint16_t OpbitenBit = 1u << 5;  // the DAC's input is the MSB: a square
constexpr std::uint16_t Sleep12Bit = 1u << 6;  // DAC powered down
constexpr std::uint16_t ResetBit = 1u << 8;    // accumulator held at 0: mid-scale

}  // namespace

std::uint32_t tuningWordOf(const ChannelState& state) {
  return (static_cast<std::uint32_t>(state.freq0Lsb) & HalfWordMask) |
         ((static_cast<std::uint32_t>(state.freq0Msb) & HalfWordMask) << HalfWordBits);
}

DdsChannel::DdsChannel(unsigned rateHz, double fullScale)
    : rateHz_(rateHz), fullScale_(fullScale) {}

void DdsChannel::render(const ChannelState& state, std::span<float> out) {
  const std::uint32_t word = tuningWordOf(state);
  const std::uint16_t control = state.ctrlWord;
  const bool silent = !ReportsRunning(state.enableByte) || (control & (Sleep12Bit | ResetBit));
  for (float& sample : out) {
    // The clock ticks between two audio samples: 25 MHz over the rate, a fraction carried on.
    clockRemainder_ += DdsClockHz;
    const std::uint64_t ticks = clockRemainder_ / rateHz_;
    clockRemainder_ %= rateHz_;
    const std::uint64_t advanced = phase_ + word * ticks;
    // Each wrap of the accumulator toggles the divided MSB.
    oddTurns_ ^= ((advanced >> 28) & 1u) != 0;
    phase_ = static_cast<std::uint32_t>(advanced & PhaseMask);
    if (silent) {
      sample = 0.0f;
      continue;
    }
    const double turn = static_cast<double>(phase_) / TuningWordScale;  // [0, 1)
    double value = 0.0;
    if (control & OpbitenBit) {
      // The MSB, or with DIV2 clear the MSB halved: a square at half the frequency.
      const bool high = (control & Div2Bit) ? turn < 0.5 : !oddTurns_;
      value = high ? 1.0 : -1.0;
    } else if (control & ModeBit) {
      value = turn < 0.5 ? 4.0 * turn - 1.0 : 3.0 - 4.0 * turn;
    } else {
      value = std::sin(2.0 * std::numbers::pi * turn);
    }
    sample = static_cast<float>(fullScale_ * value);
  }
}

// The waveforms the generator's DDS makes, and the control word that selects each: the one
// table of them. Each front end names them in its own words (the window's buttons, tivolanctl's
// "sine", SCPI's SINusoid) with a switch over Waveform, so a waveform added here is a compile
// error wherever one is not named yet.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "protocol/GenState.h"

enum class Waveform { Sine, Triangle, Square };

struct WaveformWord {
  Waveform waveform;
  std::uint16_t ctrlWord;
};
inline constexpr std::array<WaveformWord, 3> WaveformWords{{
    {Waveform::Sine, cwSine},
    {Waveform::Triangle, cwTriangle},
    {Waveform::Square, cwSquare},
}};

// Rows in the enum's order, so a waveform's row is found by its value.
static_assert([] {
  for (std::size_t i = 0; i < WaveformWords.size(); ++i) {
    if (static_cast<std::size_t>(WaveformWords[i].waveform) != i) {
      return false;
    }
  }
  return true;
}());

constexpr std::uint16_t ctrlWordOf(Waveform waveform) {
  return WaveformWords.at(static_cast<std::size_t>(waveform)).ctrlWord;
}

// The waveform a control word selects; none for a word the panel never sends (the generator was
// set by something else).
constexpr std::optional<Waveform> waveformOf(std::uint16_t ctrlWord) {
  for (const auto& row : WaveformWords) {
    if (row.ctrlWord == ctrlWord) {
      return row.waveform;
    }
  }
  return std::nullopt;
}

#include "cli/WaveformNames.h"

#include "protocol/Waveform.h"

namespace {

constexpr std::string_view nameOf(Waveform waveform) {
  switch (waveform) {
    case Waveform::Sine:
      return "sine";
    case Waveform::Triangle:
      return "triangle";
    case Waveform::Square:
      return "square";
  }
  return {};
}

}  // namespace

std::string_view waveformName(std::uint16_t ctrlWord) {
  const auto waveform = waveformOf(ctrlWord);
  return waveform ? nameOf(*waveform) : std::string_view();
}

std::optional<std::uint16_t> waveformWord(std::string_view name) {
  for (const auto& row : WaveformWords) {
    if (nameOf(row.waveform) == name) {
      return row.ctrlWord;
    }
  }
  return std::nullopt;
}

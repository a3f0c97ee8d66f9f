// The waveforms in tivolanctl's words: what --wave takes and what status and JSON print.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// "sine", "triangle", "square", or empty for a control word that names no waveform.
std::string_view waveformName(std::uint16_t ctrlWord);
std::optional<std::uint16_t> waveformWord(std::string_view name);

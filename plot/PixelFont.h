// A 5x7 pixel font for the PNG plot: digits, Latin letters and the few signs the plot writes.
// A character it lacks is drawn as a blank.
#pragma once

#include <array>
#include <cstdint>

inline constexpr int GlyphWidth = 5;
inline constexpr int GlyphHeight = 7;

// Row 0 is the top; bit 4 of a row is its leftmost pixel.
std::array<std::uint8_t, GlyphHeight> glyphRows(char c);

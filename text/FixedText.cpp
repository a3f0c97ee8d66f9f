/*
 * Formats through std::to_chars, which ignores the locale, into a stack buffer and copies out the
 * written part.
 */
#include "text/FixedText.h"

#include <array>
#include <charconv>

std::string fixedText(double value, int decimals) {
  std::array<char, 64> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                    std::chars_format::fixed, decimals);
  return std::string(buffer.data(), result.ptr);
}

#include "tools/virtual-generator/HexBytes.h"

namespace {

constexpr char HexDigits[] = "0123456789ABCDEF";
constexpr int NotAHexDigit = -1;

int hexValue(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return NotAHexDigit;
}

bool isSeparator(char c) {
  return c == ' ' || c == '\t';
}

}  // namespace

std::string formatHex(std::span<const std::uint8_t> bytes) {
  std::string text;
  text.reserve(bytes.size() * 3);
  for (const std::uint8_t byte : bytes) {
    if (!text.empty()) {
      text += ' ';
    }
    text += HexDigits[byte >> 4];
    text += HexDigits[byte & 0x0F];
  }
  return text;
}

std::optional<std::vector<std::uint8_t>> parseHex(std::string_view text) {
  std::vector<std::uint8_t> bytes;
  std::size_t i = 0;
  while (i < text.size()) {
    if (isSeparator(text[i])) {
      ++i;
      continue;
    }
    // A byte is always two adjacent digits: "0 1" is not the byte 01.
    if (i + 1 >= text.size()) {
      return std::nullopt;
    }
    const int high = hexValue(text[i]);
    const int low = hexValue(text[i + 1]);
    if (high == NotAHexDigit || low == NotAHexDigit) {
      return std::nullopt;
    }
    bytes.push_back(static_cast<std::uint8_t>(high << 4 | low));
    i += 2;
  }
  return bytes;
}

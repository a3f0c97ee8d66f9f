// Byte records written as hex in the tests' tables: "00000001 8000000c", spaces ignored.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace rpc::testing {

// Turns the tables' hex into bytes and bytes back into hex, so that tests compare records as
// readable text. An odd number of digits throws. The way back groups by four bytes in lower case,
// so an expected literal with other spacing goes through both functions before it is compared.
inline std::vector<std::uint8_t> hexBytes(std::string_view text) {
  std::vector<std::uint8_t> bytes;
  std::string digits;
  for (const char c : text) {
    if (c != ' ') {
      digits += c;
    }
  }
  if (digits.size() % 2 != 0) {
    throw std::invalid_argument("odd hex digits");
  }
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    bytes.push_back(static_cast<std::uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

inline std::string hexText(const std::vector<std::uint8_t>& bytes) {
  static constexpr char Digits[] = "0123456789abcdef";
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // The space goes before bytes 4, 8 and so on, so no text ends in one.
    if (i > 0 && i % 4 == 0) {
      text += ' ';
    }
    text += Digits[bytes[i] >> 4];
    text += Digits[bytes[i] & 0xF];
  }
  return text;
}

}  // namespace rpc::testing

// Takes a fuzz input apart field by field. A field that runs past the end reads the missing
// bytes as 0, so every input, however short, means something and no byte is read twice.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>

namespace fuzz {

class InputReader {
 public:
  explicit InputReader(std::span<const std::uint8_t> input) : input_(input) {}

  std::uint8_t byte() { return littleEndian<std::uint8_t>(); }
  std::uint16_t word() { return littleEndian<std::uint16_t>(); }
  // Any bit pattern, NaNs, infinities and subnormals included.
  double doubleBits() { return std::bit_cast<double>(littleEndian<std::uint64_t>()); }
  // Everything not taken yet.
  std::span<const std::uint8_t> rest() { return input_.subspan(std::min(taken_, input_.size())); }

 private:
  template <typename Unsigned>
  Unsigned littleEndian() {
    Unsigned value = 0;
    for (std::size_t i = 0; i < sizeof(Unsigned); ++i, ++taken_) {
      const Unsigned byte = taken_ < input_.size() ? input_[taken_] : 0;
      value = static_cast<Unsigned>(value | (byte << (8 * i)));
    }
    return value;
  }

  std::span<const std::uint8_t> input_;
  std::size_t taken_ = 0;
};

}  // namespace fuzz

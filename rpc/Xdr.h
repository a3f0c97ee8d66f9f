// XDR (RFC 4506) by hand, for the few types ONC RPC and VXI-11 use: 32-bit integers, booleans,
// variable-length opaque data and strings, each padded to a multiple of four bytes, big-endian.
// The reader never reads past its bytes: a field that does not fit, a boolean other than 0 or 1,
// or a length past the caller's bound gives nothing, which the caller answers as garbage.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace rpc {

using Bytes = std::vector<std::uint8_t>;

class XdrWriter {
 public:
  // Room for a VXI-11 call's results or a reply's head at once: growing a byte at a time was a
  // fifth of a link's query (callgrind).
  static constexpr std::size_t ReservedBytes = 128;
  XdrWriter() { bytes_.reserve(ReservedBytes); }

  void u32(std::uint32_t value);
  void i32(std::int32_t value) { u32(static_cast<std::uint32_t>(value)); }
  void boolean(bool value) { u32(value ? 1 : 0); }
  // Variable-length opaque data: its length, the bytes, zeros up to a multiple of four.
  void opaque(std::span<const std::uint8_t> bytes);
  void string(std::string_view text);
  // Bytes already encoded (a procedure's results), put in as they are.
  void raw(std::span<const std::uint8_t> bytes);

  const Bytes& bytes() const { return bytes_; }
  Bytes take() { return std::move(bytes_); }

 private:
  Bytes bytes_;
};

class XdrReader {
 public:
  explicit XdrReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::optional<std::uint32_t> u32();
  std::optional<std::int32_t> i32();
  std::optional<bool> boolean();
  // At most maxBytes long; the padding is skipped.
  std::optional<std::span<const std::uint8_t>> opaque(std::size_t maxBytes);
  std::optional<std::string_view> string(std::size_t maxBytes);

  std::size_t remaining() const { return bytes_.size() - taken_; }
  std::span<const std::uint8_t> rest() const { return bytes_.subspan(taken_); }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t taken_ = 0;
};

}  // namespace rpc

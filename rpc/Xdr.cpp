/*
 * Encodes and decodes XDR fields in units of four bytes. The writer appends to one growing buffer;
 * the reader moves taken_ forward over a span it does not own, so what it returns is valid as long
 * as those bytes are.
 */
#include "rpc/Xdr.h"

namespace rpc {

namespace {

constexpr std::size_t XdrUnit = 4;

// Rounds up to a whole unit: 5 gives 8 / 4 * 4 = 8, while 8 gives 11 / 4 * 4 = 8.
std::size_t padded(std::size_t length) {
  return (length + XdrUnit - 1) / XdrUnit * XdrUnit;
}

}  // namespace

void XdrWriter::u32(std::uint32_t value) {
  const std::size_t at = bytes_.size();
  bytes_.resize(at + XdrUnit);
  for (std::size_t i = 0; i < XdrUnit; ++i) {
    // The shifts run 24, 16, 8, 0, which puts the highest byte first.
    bytes_[at + i] = static_cast<std::uint8_t>(value >> (8 * (XdrUnit - 1 - i)));
  }
}

void XdrWriter::opaque(std::span<const std::uint8_t> bytes) {
  u32(static_cast<std::uint32_t>(bytes.size()));
  raw(bytes);
  // Adds just the padding: 3 zeros after 5 bytes, none after 8.
  bytes_.resize(bytes_.size() + padded(bytes.size()) - bytes.size(), 0);
}

void XdrWriter::string(std::string_view text) {
  opaque(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

void XdrWriter::raw(std::span<const std::uint8_t> bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
}

std::optional<std::uint32_t> XdrReader::u32() {
  // Failing takes nothing, so every later u32 fails too and a caller may check the last of
  // several.
  if (remaining() < XdrUnit) {
    return std::nullopt;
  }
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < XdrUnit; ++i) {
    value = (value << 8) | bytes_[taken_ + i];
  }
  taken_ += XdrUnit;
  return value;
}

std::optional<std::int32_t> XdrReader::i32() {
  const auto value = u32();
  if (!value) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(*value);
}

std::optional<bool> XdrReader::boolean() {
  const auto value = u32();
  if (!value || *value > 1) {
    return std::nullopt;
  }
  return *value == 1;
}

std::optional<std::span<const std::uint8_t>> XdrReader::opaque(std::size_t maxBytes) {
  // The length word stays taken even when the field is then refused, so a caller cannot retry from
  // the field's start.
  const auto length = u32();
  // The padded length is compared as a 64-bit value: a length near 4 GiB must not wrap.
  if (!length || *length > maxBytes || padded(std::uint64_t{*length}) > remaining()) {
    return std::nullopt;
  }
  const auto data = bytes_.subspan(taken_, *length);
  taken_ += padded(*length);
  return data;
}

std::optional<std::string_view> XdrReader::string(std::size_t maxBytes) {
  const auto data = opaque(maxBytes);
  if (!data) {
    return std::nullopt;
  }
  // A view without a terminating zero; the sender's text may hold zeros of its own.
  return std::string_view(reinterpret_cast<const char*>(data->data()), data->size());
}

}  // namespace rpc

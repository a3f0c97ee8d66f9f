// The PNG's compressed pixel data and its chunks' checksum, from zlib.
#pragma once

#include <cstdint>
#include <span>
#include <string>

// data as one zlib stream (RFC 1950), the form a PNG's IDAT chunks carry.
std::string zlibCompress(std::span<const std::uint8_t> data);

// The CRC-32 a PNG chunk ends with.
std::uint32_t crc32Of(std::span<const std::uint8_t> data);

// Just enough of deflate (RFC 1951) for a plot's pixels, in a zlib stream (RFC 1950): fixed
// Huffman codes, literals and runs of a repeated byte. A plot is mostly long runs of one colour,
// which this packs about as well as zlib does, without a library the Windows build lacks.
#pragma once

#include <cstdint>
#include <span>
#include <string>

std::string zlibCompress(std::span<const std::uint8_t> data);

// The checksums PNG and zlib need.
std::uint32_t crc32Of(std::span<const std::uint8_t> data);
std::uint32_t adler32Of(std::span<const std::uint8_t> data);

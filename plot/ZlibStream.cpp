#include "plot/ZlibStream.h"

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <new>
#include <stdexcept>

std::string zlibCompress(std::span<const std::uint8_t> data) {
  // compress2 takes its input in one piece: a plot's pixels are a few megabytes at most.
  if (data.size() > std::numeric_limits<uLong>::max() / 2) {
    throw std::length_error("too many pixels for one zlib stream");
  }
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string packed(size, '\0');
  const int status = compress2(reinterpret_cast<Bytef*>(packed.data()), &size, data.data(),
                               static_cast<uLong>(data.size()), Z_BEST_COMPRESSION);
  if (status == Z_MEM_ERROR) {
    throw std::bad_alloc();
  }
  if (status != Z_OK) {
    // compressBound makes room for any input: a broken invariant, not a user's doing.
    throw std::logic_error("zlib could not compress the pixels");
  }
  packed.resize(size);
  return packed;
}

std::uint32_t crc32Of(std::span<const std::uint8_t> data) {
  // zlib counts in uInt: a longer span goes in pieces.
  uLong crc = crc32(0, Z_NULL, 0);
  while (!data.empty()) {
    const std::size_t piece = std::min<std::size_t>(data.size(), std::numeric_limits<uInt>::max());
    crc = crc32(crc, data.data(), static_cast<uInt>(piece));
    data = data.subspan(piece);
  }
  return static_cast<std::uint32_t>(crc);
}

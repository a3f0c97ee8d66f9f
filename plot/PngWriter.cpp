#include "plot/PngWriter.h"

#include <array>
#include <fstream>

#include "plot/ZlibStream.h"

namespace {

void putBigEndian(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += static_cast<char>((value >> shift) & 0xff);
  }
}

// A chunk: length, type, data and the CRC of type and data.
void chunk(std::string& out, const char* type, const std::string& data) {
  putBigEndian(out, static_cast<std::uint32_t>(data.size()));
  const std::string typed = std::string(type, 4) + data;
  out += typed;
  putBigEndian(
      out, crc32Of(std::span(reinterpret_cast<const std::uint8_t*>(typed.data()), typed.size())));
}

}  // namespace

std::string pngBytes(int width, int height, const std::vector<std::uint8_t>& rgb) {
  const auto rowBytes = static_cast<std::size_t>(width) * 3;
  std::vector<std::uint8_t> raw;
  raw.reserve((rowBytes + 1) * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);  // filter: none
    const auto row =
        rgb.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(y) * rowBytes);
    raw.insert(raw.end(), row, row + static_cast<std::ptrdiff_t>(rowBytes));
  }
  const std::string packed = zlibCompress(raw);

  std::string header;
  putBigEndian(header, static_cast<std::uint32_t>(width));
  putBigEndian(header, static_cast<std::uint32_t>(height));
  header +=
      std::string{8, 2, 0, 0, 0};  // 8 bits a channel, RGB, deflate, no filter set, no interlace
  std::string file = "\x89PNG\r\n\x1a\n";
  chunk(file, "IHDR", header);
  chunk(file, "IDAT", packed);
  chunk(file, "IEND", "");
  return file;
}

base::Result<void, PlotProblem> writePng(const std::string& path, int width, int height,
                                         const std::vector<std::uint8_t>& rgb) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << pngBytes(width, height, rgb);
  if (!out.flush()) {
    return base::fail(PlotProblem{"cannot write " + path});
  }
  return {};
}

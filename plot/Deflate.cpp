#include "plot/Deflate.h"

#include <array>

namespace {

// Bits go out least significant first; Huffman codes are sent most significant bit first.
class BitWriter {
 public:
  void bits(std::uint32_t value, int count) {
    for (int i = 0; i < count; ++i) {
      bit((value >> i) & 1u);
    }
  }
  void code(std::uint32_t value, int length) {
    for (int i = length - 1; i >= 0; --i) {
      bit((value >> i) & 1u);
    }
  }
  std::string finish() {
    if (used_ != 0) {
      out_ += static_cast<char>(current_);
    }
    return std::move(out_);
  }

 private:
  void bit(std::uint32_t b) {
    current_ |= static_cast<std::uint8_t>(b << used_);
    if (++used_ == 8) {
      out_ += static_cast<char>(current_);
      current_ = 0;
      used_ = 0;
    }
  }
  std::string out_;
  std::uint8_t current_ = 0;
  int used_ = 0;
};

// The fixed literal/length code (RFC 1951, 3.2.6).
void literalLength(BitWriter& out, unsigned symbol) {
  if (symbol <= 143) {
    out.code(0x30 + symbol, 8);
  } else if (symbol <= 255) {
    out.code(0x190 + (symbol - 144), 9);
  } else if (symbol <= 279) {
    out.code(symbol - 256, 7);
  } else {
    out.code(0xC0 + (symbol - 280), 8);
  }
}

struct LengthCode {
  unsigned base;
  int extraBits;
};
// Length symbols 257 to 285.
constexpr std::array<LengthCode, 29> LengthCodes{{
    {3, 0},  {4, 0},  {5, 0},  {6, 0},   {7, 0},   {8, 0},   {9, 0},   {10, 0},  {11, 1},  {13, 1},
    {15, 1}, {17, 1}, {19, 2}, {23, 2},  {27, 2},  {31, 2},  {35, 3},  {43, 3},  {51, 3},  {59, 3},
    {67, 4}, {83, 4}, {99, 4}, {115, 4}, {131, 5}, {163, 5}, {195, 5}, {227, 5}, {258, 0},
}};

constexpr unsigned MinRun = 3;
constexpr unsigned MaxRun = 258;

// A copy of the byte just before, `length` times (3 to 258): distance 1.
void run(BitWriter& out, unsigned length) {
  std::size_t symbol = LengthCodes.size() - 1;
  while (LengthCodes[symbol].base > length) {
    --symbol;
  }
  // 258 has a code of its own; 227 + 31 would say the same with five more bits.
  literalLength(out, static_cast<unsigned>(257 + symbol));
  out.bits(length - LengthCodes[symbol].base, LengthCodes[symbol].extraBits);
  out.code(0, 5);  // distance code 0: distance 1
}

void putBigEndian(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += static_cast<char>((value >> shift) & 0xff);
  }
}

}  // namespace

std::string zlibCompress(std::span<const std::uint8_t> data) {
  BitWriter out;
  out.bits(1, 1);  // the last block
  out.bits(1, 2);  // fixed Huffman codes
  std::size_t i = 0;
  while (i < data.size()) {
    literalLength(out, data[i]);
    std::size_t same = 0;
    while (i + 1 + same < data.size() && same < MaxRun && data[i + 1 + same] == data[i]) {
      ++same;
    }
    if (same >= MinRun) {
      run(out, static_cast<unsigned>(same));
      i += 1 + same;
    } else {
      ++i;
    }
  }
  literalLength(out, 256);  // end of block
  std::string stream;
  stream += static_cast<char>(0x78);  // deflate, 32 KiB window
  stream += static_cast<char>(0x01);  // no dictionary, fastest; 0x7801 is a multiple of 31
  stream += out.finish();
  putBigEndian(stream, adler32Of(data));
  return stream;
}

std::uint32_t crc32Of(std::span<const std::uint8_t> data) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const std::uint8_t byte : data) {
    crc ^= byte;
    for (int k = 0; k < 8; ++k) {
      crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
  }
  return crc ^ 0xFFFFFFFFu;
}

std::uint32_t adler32Of(std::span<const std::uint8_t> data) {
  constexpr std::uint32_t Modulus = 65521;
  std::uint32_t a = 1;
  std::uint32_t b = 0;
  for (const std::uint8_t byte : data) {
    a = (a + byte) % Modulus;
    b = (b + a) % Modulus;
  }
  return (b << 16) | a;
}

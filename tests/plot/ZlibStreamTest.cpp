/*
 * Packs a table of byte strings with zlibCompress and lets zlib itself judge the result. One test
 * unpacks the streams with uncompress and compares them with the input, the other holds crc32Of
 * and the streams' last four bytes against zlib's own checksums. Both walk DeflateCases, so a new
 * row is covered by both.
 */
#include "plot/ZlibStream.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

namespace {

// A deflate match copies bytes already written, so a run needs one literal first: 259 equal bytes
// are a literal and a match of 258, the longest there is.
std::vector<std::uint8_t> run(std::size_t length, std::uint8_t value) {
  return std::vector<std::uint8_t>(length, value);
}

std::vector<std::uint8_t> noise(std::size_t length) {
  // The fixed seed gives the same bytes in each run, so a failure can be repeated.
  std::mt19937 random(7);
  std::vector<std::uint8_t> bytes(length);
  for (auto& b : bytes) {
    b = static_cast<std::uint8_t>(random());
  }
  return bytes;
}

std::vector<std::uint8_t> join(std::vector<std::vector<std::uint8_t>> parts) {
  std::vector<std::uint8_t> all;
  for (const auto& part : parts) {
    all.insert(all.end(), part.begin(), part.end());
  }
  return all;
}

struct DeflateCase {
  std::string name;
  std::vector<std::uint8_t> data;
};

// Every run length deflate's length codes distinguish, literals of every range, and mixtures.
const std::vector<DeflateCase> DeflateCases = {
    {"Empty", {}},
    {"OneByte", {0x42}},
    {"TwoOfAKind", run(2, 0xff)},
    {"ShortestRun", run(4, 0xff)},
    {"RunOfEleven", run(12, 0)},
    {"RunOf130", run(131, 7)},
    {"RunOf257", run(258, 0xff)},
    {"LongestRun", run(259, 0xff)},
    {"LongerThanOneRun", run(10'000, 0xff)},
    {"EveryLiteral",
     [] {
       std::vector<std::uint8_t> all(256);
       for (int i = 0; i < 256; ++i) {
         all[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
       }
       return all;
     }()},
    {"Noise", noise(5000)},
    {"RowsOfAPlot",
     join({run(300, 0xff), {0x1f, 0x5f, 0xbf}, run(40, 0xd8), noise(17), run(2000, 0xff)})},
};

TEST(ZlibStream, ZlibReadsBackWhatWasPacked) {
  for (const auto& c : DeflateCases) {
    SCOPED_TRACE(c.name);
    const std::string packed = zlibCompress(c.data);
    // The spare 16 bytes keep the buffer non-empty for the Empty case and let slightly too long an
    // output show up as a wrong size.
    std::vector<std::uint8_t> unpacked(c.data.size() + 16);
    // Goes in as the buffer's capacity and comes back as the number of bytes written.
    uLongf size = unpacked.size();
    ASSERT_EQ(uncompress(unpacked.data(), &size, reinterpret_cast<const Bytef*>(packed.data()),
                         static_cast<uLong>(packed.size())),
              Z_OK);
    unpacked.resize(size);
    EXPECT_EQ(unpacked, c.data);
  }
  // A plot's white is packed small, about 1 % at most.
  EXPECT_LT(zlibCompress(run(100'000, 0xff)).size(), 1500u);
}

TEST(ZlibStream, ChecksumsAgreeWithZlibs) {
  for (const auto& c : DeflateCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(crc32Of(c.data), crc32(0, c.data.data(), static_cast<uInt>(c.data.size())));
    // The stream's own trailer: the Adler-32 of the data, big-endian.
    const std::string packed = zlibCompress(c.data);
    // On a shorter stream, size() - 4 would wrap around.
    ASSERT_GE(packed.size(), 4u);
    std::uint32_t trailer = 0;
    for (std::size_t i = packed.size() - 4; i < packed.size(); ++i) {
      // Without the cast a signed char above 0x7F would be sign-extended and overwrite the upper
      // bytes.
      trailer = (trailer << 8) | static_cast<std::uint8_t>(packed[i]);
    }
    EXPECT_EQ(trailer, adler32(1, c.data.data(), static_cast<uInt>(c.data.size())));
  }
}

}  // namespace

// XDR's encodings byte for byte, and a reader that never reads past its bytes.
#include "rpc/Xdr.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/rpc/HexBytes.h"

namespace rpc {
namespace {

using testing::hexBytes;
using testing::hexText;

// Checks the encoding in both directions: the writer's bytes against fixed hex, a round trip, and
// malformed input that the reader has to turn down. Strings and opaques carry their length first
// and are padded with zeros to a multiple of four. A failed read shows as an empty optional, not
// an exception. The tables hold callables that pick the field type, and each row gets its own
// writer or reader.
TEST(Xdr, WritesEachTypeBigEndianPaddedToFourBytes) {
  struct Case {
    const char* name;
    std::function<void(XdrWriter&)> write;
    const char* bytes;
  };
  const Case cases[] = {
      {"unsigned", [](XdrWriter& w) { w.u32(0x0607AF); }, "000607af"},
      {"negative signed", [](XdrWriter& w) { w.i32(-2); }, "fffffffe"},
      {"true", [](XdrWriter& w) { w.boolean(true); }, "00000001"},
      {"empty opaque", [](XdrWriter& w) { w.opaque({}); }, "00000000"},
      {"string of 5, 3 bytes of padding", [](XdrWriter& w) { w.string("inst0"); },
       "00000005 696e7374 30000000"},
      {"string of 4, no padding", [](XdrWriter& w) { w.string("*IDN"); }, "00000004 2a49444e"},
  };
  for (const Case& c : cases) {
    XdrWriter writer;
    c.write(writer);
    EXPECT_EQ(hexText(writer.bytes()), hexText(hexBytes(c.bytes))) << c.name;
  }
}

TEST(Xdr, ReadsBackWhatItWrote) {
  XdrWriter writer;
  writer.u32(4000000000u);
  writer.i32(-7);
  writer.boolean(false);
  writer.string("SOUR1:FREQ 440\n");
  const Bytes bytes = writer.take();
  XdrReader reader(bytes);
  // The bytes carry no type tags, so the reads have to follow the order of the writes.
  EXPECT_EQ(reader.u32(), 4000000000u);
  EXPECT_EQ(reader.i32(), -7);
  EXPECT_EQ(reader.boolean(), false);
  // The text has 15 characters and so one byte of padding; nothing remaining afterwards shows that
  // the padding was consumed too.
  EXPECT_EQ(reader.string(64), "SOUR1:FREQ 440\n");
  EXPECT_EQ(reader.remaining(), 0u);
  EXPECT_FALSE(reader.u32()) << "past the end";
}

TEST(Xdr, RefusesFieldsThatDoNotFitOrBreakTheirBound) {
  struct Case {
    const char* name;
    const char* bytes;
    std::function<bool(XdrReader&)> reads;
  };
  // SIZE_MAX takes the caller's bound out of play, so the claimed length has to fail against the
  // bytes that are left. Rounding 0xffffffff up to a multiple of four would wrap to 0 in 32 bits.
  // The last row is well formed and fails only because 5 exceeds 4.
  const Case cases[] = {
      {"three bytes for an integer", "000000", [](XdrReader& r) { return r.u32().has_value(); }},
      {"a boolean of 2", "00000002", [](XdrReader& r) { return r.boolean().has_value(); }},
      {"an opaque claiming 4 GiB", "ffffffff 00000000",
       [](XdrReader& r) { return r.opaque(SIZE_MAX).has_value(); }},
      {"an opaque whose padding is missing", "00000005 696e7374 30",
       [](XdrReader& r) { return r.opaque(64).has_value(); }},
      {"a string past the caller's bound", "00000005 696e7374 30000000",
       [](XdrReader& r) { return r.string(4).has_value(); }},
  };
  for (const Case& c : cases) {
    const Bytes bytes = hexBytes(c.bytes);
    XdrReader reader(bytes);
    EXPECT_FALSE(c.reads(reader)) << c.name;
  }
}

}  // namespace
}  // namespace rpc

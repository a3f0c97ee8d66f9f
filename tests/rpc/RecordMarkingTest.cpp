// Record marking on a TCP stream: records as they come whole, in any cut of the stream, and a
// stream that breaks the record bound broken at its header.
#include "rpc/RecordMarking.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/rpc/HexBytes.h"

namespace rpc {
namespace {

using testing::hexBytes;
using testing::hexText;

// Checks how records are framed on a stream: a four-byte header whose top bit marks the last
// fragment and whose other 31 bits give its length. feedStream plays the socket, cutting a byte
// string into pieces and collecting what the reader's callback hands over. Each table row runs
// whole, byte by byte and in threes, and must give the same records each time. The bound of 64
// bytes holds for a whole record, summed over its fragments.
constexpr std::size_t Bound = 64;

struct Fed {
  std::vector<std::string> records;  // as hex
  bool ok = true;
  bool midRecord = false;
};

// Feeds the stream in pieces of `piece` bytes (0: all at once).
Fed feedStream(const Bytes& stream, std::size_t piece) {
  RecordReader reader(Bound);
  Fed fed;
  // An empty stream fed all at once makes the step 0, but the loop then ends before its first
  // turn.
  const std::size_t step = piece == 0 ? stream.size() : piece;
  for (std::size_t at = 0; at < stream.size() && fed.ok; at += step) {
    const auto part = std::span(stream).subspan(at, std::min(step, stream.size() - at));
    fed.ok = reader.feed(part, [&](std::span<const std::uint8_t> record) {
      // A span owns no bytes, so the record is turned into text before the callback returns.
      fed.records.push_back(hexText(Bytes(record.begin(), record.end())));
    });
  }
  fed.midRecord = reader.midRecord();
  return fed;
}

TEST(RecordMarking, FramesARecordAsOneLastFragment) {
  EXPECT_EQ(hexText(frameRecord(hexBytes("00000001 00000002"))),
            hexText(hexBytes("80000008 00000001 00000002")));
  EXPECT_EQ(hexText(frameRecord({})), "80000000");
}

TEST(RecordMarking, ReadsRecordsWholeInAnyCutOfTheStream) {
  struct Case {
    const char* name;
    std::string stream;
    std::vector<std::string> records;
    bool ok;
    bool midRecord;
  };
  // 0x80000040 announces a last fragment of 64 bytes, exactly the bound; 0x80000041 announces 65
  // and fails. In the last row each fragment has 0x30, 48 bytes, but together they come to 96.
  const Case cases[] = {
      {"one fragment", "80000004 deadbeef", {"deadbeef"}, true, false},
      {"two fragments, one record", "00000002 dead 80000002 beef", {"deadbeef"}, true, false},
      {"two records", "80000004 00000001 80000004 00000002", {"00000001", "00000002"}, true, false},
      {"an empty record", "80000000", {""}, true, false},
      {"a record exactly at the bound",
       std::string("80000040 ") + std::string(128, 'a'),
       {hexText(Bytes(64, 0xaa))},
       true,
       false},
      {"a truncated record", "80000008 00000001", {}, true, true},
      {"a truncated header", "8000", {}, true, true},
      {"a fragment one past the bound", "80000041 00", {}, false, false},
      {"a fragment claiming 2 GiB", "ffffffff", {}, false, false},
      {"fragments claiming 4 GiB between them", "7fffffff 7fffffff 7fffffff", {}, false, false},
      {"fragments within the bound alone, past it together",
       std::string("00000030 ") + std::string(96, '0') + " 80000030",
       {},
       false,
       false},
  };
  for (const Case& c : cases) {
    const Bytes stream = hexBytes(c.stream);
    for (const std::size_t piece : {std::size_t{0}, std::size_t{1}, std::size_t{3}}) {
      const Fed fed = feedStream(stream, piece);
      EXPECT_EQ(fed.records, c.records) << c.name << ", in pieces of " << piece;
      EXPECT_EQ(fed.ok, c.ok) << c.name << ", in pieces of " << piece;
      // For a broken stream the table's midRecord is only a filler and is not compared.
      if (c.ok) {
        EXPECT_EQ(fed.midRecord, c.midRecord) << c.name << ", in pieces of " << piece;
      }
    }
  }
}

TEST(RecordMarking, TakesNothingOnceBroken) {
  RecordReader reader(Bound);
  int records = 0;
  const auto count = [&](std::span<const std::uint8_t>) { ++records; };
  EXPECT_FALSE(reader.feed(hexBytes("ffffffff"), count));
  // 80000000 is a good empty record to a new reader, so its refusal here shows that the break
  // lasts.
  EXPECT_FALSE(reader.feed(hexBytes("80000000"), count));
  EXPECT_TRUE(reader.broken());
  EXPECT_EQ(records, 0);
}

}  // namespace
}  // namespace rpc

// How a client's bytes become lines, whatever pieces they arrive in, and what an overlong line
// costs.
#include "scpid/LineFramer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// What one run produced, in order of arrival. Dropped lines stand in lines as "<dropped>", so
// their place among the good ones is checked too.
struct Framed {
  std::vector<std::string> lines;
  int dropped = 0;
  std::size_t heldAtEnd = 0;
};

// Feeds the pieces one by one to a fresh framer. The callbacks copy each line into a string, so
// the results don't depend on how long the framer's view lasts, and held() is read after the last
// piece.
Framed frame(const std::vector<std::string>& pieces) {
  Framed framed;
  LineFramer framer([&](std::string_view line) { framed.lines.emplace_back(line); },
                    [&] {
                      framed.lines.emplace_back("<dropped>");
                      ++framed.dropped;
                    });
  for (const auto& piece : pieces) {
    framer.feed(piece);
  }
  framed.heldAtEnd = framer.held();
  return framed;
}

TEST(LineFramer, CutsLinesAtNewlines) {
  // The bound leaves the newline out: this many bytes plus "\n" still make a line, and one byte
  // more loses it.
  const std::string longest(LineFramer::MaxLineBytes, 'x');
  struct Case {
    const char* name;
    std::vector<std::string> pieces;
    std::vector<std::string> lines;
    std::size_t held;
  };
  const Case cases[] = {
      {"one line", {"*IDN?\n"}, {"*IDN?"}, 0},
      {"carriage return dropped", {"*IDN?\r\n"}, {"*IDN?"}, 0},
      {"two lines in one piece", {"A\nB\n"}, {"A", "B"}, 0},
      {"a line in three pieces", {"FR", "EQ 4", "40\n"}, {"FREQ 440"}, 0},
      {"an unfinished line is held", {"A\nFRE"}, {"A"}, 3},
      {"an empty line", {"\n"}, {""}, 0},
      {"the longest line taken", {longest + "\n"}, {longest}, 0},
      {"one byte more is dropped", {longest + "y\nB\n"}, {"<dropped>", "B"}, 0},
      {"dropped across pieces, said once", {longest, "yy", "yyy", "\nB\n"}, {"<dropped>", "B"}, 0},
  };
  for (const auto& c : cases) {
    const Framed framed = frame(c.pieces);
    EXPECT_EQ(framed.lines, c.lines) << c.name;
    EXPECT_EQ(framed.heldAtEnd, c.held) << c.name;
  }
}

TEST(LineFramer, AMegabyteWithoutNewlineHoldsNothing) {
  // 256 pieces of 4096 bytes make 1,048,576 bytes of one line. The newline in the last piece ends
  // that line, which is reported once, and *OPC? after it is framed as usual.
  std::vector<std::string> pieces(256, std::string(4096, 'z'));
  pieces.emplace_back("\n*OPC?\n");
  const Framed framed = frame(pieces);
  EXPECT_EQ(framed.lines, (std::vector<std::string>{"<dropped>", "*OPC?"}));
  EXPECT_EQ(framed.dropped, 1);
}

}  // namespace

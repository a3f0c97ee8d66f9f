/*
 * Checks the conversion between bytes and hex text in both directions. formatHex writes one fixed
 * form, and parseHex accepts that form and looser ones, or returns nullopt. The last test joins
 * the two by formatting all byte values and reading them back.
 */
#include "tools/virtual-generator/HexBytes.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(HexBytes, FormatsUpperCasePairsSeparatedBySpaces) {
  EXPECT_EQ(formatHex(Bytes{0x00, 0x1A, 0xFF}), "00 1A FF");
  EXPECT_EQ(formatHex(Bytes{}), "");
}

struct ParseCase {
  const char* name;
  std::string text;
  // Holds nullopt where the text must be refused. Empty text is different: it is valid and gives a
  // vector without bytes.
  std::optional<Bytes> bytes;
};

// Test output names the case rather than dumping its bytes.
void PrintTo(const ParseCase& c, std::ostream* os) {
  *os << c.name;
}

class HexBytesParse : public testing::TestWithParam<ParseCase> {};

TEST_P(HexBytesParse, ReadsPairsOrRefuses) {
  EXPECT_EQ(parseHex(GetParam().text), GetParam().bytes);
}

// White space may stand between pairs but not inside one: "0 1" has an even number of digits and
// is still refused. Lower case is read like upper case.
INSTANTIATE_TEST_SUITE_P(
    Texts, HexBytesParse,
    testing::Values(ParseCase{"Spaced", "00 1A FF", Bytes{0x00, 0x1A, 0xFF}},
                    ParseCase{"Packed", "001aff", Bytes{0x00, 0x1A, 0xFF}},
                    ParseCase{"TabsAndExtraSpaces", " \t0a  0B\t", Bytes{0x0A, 0x0B}},
                    ParseCase{"Empty", "", Bytes{}},
                    ParseCase{"OddDigitCount", "00 1", std::nullopt},
                    ParseCase{"DigitsOfOneByteSplit", "0 1", std::nullopt},
                    ParseCase{"NotHex", "0G", std::nullopt},
                    ParseCase{"CPrefix", "0x12", std::nullopt}),
    [](const testing::TestParamInfo<ParseCase>& info) { return info.param.name; });

TEST(HexBytes, ParsingWhatItFormatsGivesTheBytesBack) {
  // One byte of each value, 0 to 255, so each digit occurs in both places of a pair.
  Bytes all(256);
  for (int i = 0; i < 256; ++i) {
    all[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
  }
  EXPECT_EQ(parseHex(formatHex(all)), all);
}

}  // namespace

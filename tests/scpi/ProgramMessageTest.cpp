// How a line comes apart into units, headers and parameters.
#include "scpi/ProgramMessage.h"

#include <gtest/gtest.h>

namespace scpi {
namespace {

using Kind = Parameter::Kind;

TEST(SplitUnits, SplitsAtSemicolonsOutsideStrings) {
  struct Case {
    const char* name;
    std::string_view line;
    std::vector<std::string_view> units;
  };
  const Case cases[] = {
      {"one unit", "*IDN?", {"*IDN?"}},
      {"two units", "FREQ 1;FREQ?", {"FREQ 1", "FREQ?"}},
      {"a trailing semicolon leaves no empty unit", "FREQ 1;", {"FREQ 1"}},
      {"an empty unit in the middle stays", "FREQ 1;;FREQ?", {"FREQ 1", "", "FREQ?"}},
      {"a semicolon in double quotes", "X \"a;b\";Y", {"X \"a;b\"", "Y"}},
      {"a semicolon in single quotes", "X 'a;b';Y", {"X 'a;b'", "Y"}},
      {"an unclosed quote runs to the end", "X \"a;b", {"X \"a;b"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(splitUnits(c.line), c.units) << c.name;
  }
}

TEST(ParseUnit, ReadsHeadersAndParameters) {
  struct Case {
    const char* name;
    std::string_view text;
    ProgramUnit unit;
  };
  const auto number = [](double value, std::string suffix = {}) {
    return Parameter{Kind::Numeric, value, std::move(suffix), {}};
  };
  const auto word = [](std::string text) {
    return Parameter{Kind::Character, 0.0, {}, std::move(text)};
  };
  const Case cases[] = {
      {"common query", "*idn?", {true, false, {{"IDN", {}}}, true, {}}},
      {"path with suffix",
       "sour2:Freq:cw 440",
       {false, false, {{"SOUR", 2}, {"FREQ", {}}, {"CW", {}}}, false, {number(440)}}},
      {"leading colon", ":OUTP ON", {false, true, {{"OUTP", {}}}, false, {word("ON")}}},
      {"blanks around", "  FREQ   1.5e3  ", {false, false, {{"FREQ", {}}}, false, {number(1500)}}},
      {"suffix with a blank",
       "FREQ 2.5 kHz",
       {false, false, {{"FREQ", {}}}, false, {number(2.5, "KHZ")}}},
      {"suffix without a blank",
       "FREQ 2.5MHZ",
       {false, false, {{"FREQ", {}}}, false, {number(2.5, "MHZ")}}},
      {"exponent with sign and suffix",
       "FREQ -1E-3HZ",
       {false, false, {{"FREQ", {}}}, false, {number(-0.001, "HZ")}}},
      {"leading plus and point", "FREQ +.5", {false, false, {{"FREQ", {}}}, false, {number(0.5)}}},
      {"query with a word", "FREQ? max", {false, false, {{"FREQ", {}}}, true, {word("MAX")}}},
      {"two parameters", "X 1,2", {false, false, {{"X", {}}}, false, {number(1), number(2)}}},
      {"string with doubled quote",
       "X \"a\"\"b\"",
       {false, false, {{"X", {}}}, false, {Parameter{Kind::String, 0.0, {}, "a\"b"}}}},
      {"hyphens between letters: the scopes' identity query",
       "idn-sglt-pri?",
       {false, false, {{"IDN-SGLT-PRI", {}}}, true, {}}},
      {"key,value pairs after a channel",
       "C1:BSWV FRQ,10.5",
       {false, false, {{"C", 1}, {"BSWV", {}}}, false, {word("FRQ"), number(10.5)}}},
      {"huge number",
       "FREQ 1e999",
       {false, false, {{"FREQ", {}}}, false, {number(std::numeric_limits<double>::infinity())}}},
  };
  for (const auto& c : cases) {
    const auto parsed = parseUnit(c.text);
    ASSERT_TRUE(parsed.ok()) << c.name << ": " << parsed.problem().response();
    EXPECT_EQ(*parsed, c.unit) << c.name;
  }
}

TEST(ParseUnit, NamesWhatIsMalformed) {
  struct Case {
    const char* name;
    std::string_view text;
    ErrorCode code;
  };
  const Case cases[] = {
      {"empty", "   ", ErrorCode::SyntaxError},
      {"a colon alone", ":", ErrorCode::SyntaxError},
      {"a trailing colon", "FREQ:", ErrorCode::SyntaxError},
      {"two colons", "FREQ::CW 1", ErrorCode::SyntaxError},
      {"two stars", "**IDN?", ErrorCode::SyntaxError},
      {"letters after a suffix", "SOUR1X:FREQ 1", ErrorCode::SyntaxError},
      {"a comma right after the header", "FREQ,1", ErrorCode::SyntaxError},
      {"two numbers without a comma", "FREQ 1 2", ErrorCode::SyntaxError},
      {"a number with two points", "FREQ 1.2.3", ErrorCode::SyntaxError},
      {"a sign alone", "FREQ -", ErrorCode::SyntaxError},
      {"an empty parameter", "FREQ 1,", ErrorCode::SyntaxError},
      {"an unclosed string", "X \"abc", ErrorCode::SyntaxError},
      {"a stray character", "FREQ @", ErrorCode::SyntaxError},
      {"a question mark in the middle", "FREQ?:CW", ErrorCode::SyntaxError},
      {"a byte outside ASCII", "FREQ \xC3\xA9", ErrorCode::CommandError},
      {"a hyphen before a digit", "FREQ-1", ErrorCode::SyntaxError},
      {"a hyphen at the header's end", "IDN-?", ErrorCode::SyntaxError},
      {"a hyphen after a suffix", "C1-X", ErrorCode::SyntaxError},
  };
  for (const auto& c : cases) {
    const auto parsed = parseUnit(c.text);
    ASSERT_FALSE(parsed.ok()) << c.name;
    EXPECT_EQ(parsed.problem().code, c.code) << c.name;
  }
}

}  // namespace
}  // namespace scpi

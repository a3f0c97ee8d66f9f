/*
 * Checks how one line of text becomes a generator command, through two tables and two single
 * tests. A parse has three outcomes: a problem text, success holding a command, or success holding
 * nothing for a blank or comment line. The tables feed parseCommand accepted and refused lines,
 * and the single tests cover the longest send and the lines that hold nothing. The tests look at
 * the parsed value alone, so no command is carried out.
 */
#include "tools/virtual-generator/GeneratorCommand.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "protocol/GenState.h"

namespace {

struct CommandCase {
  const char* name;
  std::string line;
  GeneratorCommand command;
};

// Test output names the case rather than dumping its bytes.
void PrintTo(const CommandCase& c, std::ostream* os) {
  *os << c.name;
}

class GeneratorCommandParse : public testing::TestWithParam<CommandCase> {};

// The two assertions guard the double dereference below: the first star needs a successful parse,
// the second a command inside it. Comparing whole commands checks both the kind and its fields.
TEST_P(GeneratorCommandParse, ReadsTheCommand) {
  const ParsedLine parsed = parseCommand(GetParam().line);
  ASSERT_TRUE(parsed.ok()) << parsed.problem();
  ASSERT_TRUE(parsed->has_value());
  EXPECT_TRUE(**parsed == GetParam().command);
}

// The case names become part of the test names, so they must be unique and hold only letters and
// digits. In the set line the last number is in millihertz: 440000 is 440 Hz. A stream without a
// count yields nullopt, not zero.
INSTANTIATE_TEST_SUITE_P(
    Lines, GeneratorCommandParse,
    testing::Values(
        CommandCase{"Plug", "plug", PlugCommand{}},
        CommandCase{"UnplugWithSpacesAndCarriageReturn", "  unplug \r", UnplugCommand{}},
        CommandCase{"SendSpaced", "send 00 1a FF", SendCommand{{0x00, 0x1A, 0xFF}}},
        CommandCase{"SendPacked", "send 001aff", SendCommand{{0x00, 0x1A, 0xFF}}},
        CommandCase{"State", "state", SendStateCommand{}},
        CommandCase{"Short", "short 10", ShortCommand{10}},
        CommandCase{"SetWithHexControlWord", "set 2 0xFF 0x2002 440000",
                    SetCommand{2, channelFor(0xFF, cwTriangle, 440'000)}},
        CommandCase{"StreamUntilStopped", "stream 1000", StreamCommand{1000, std::nullopt}},
        CommandCase{"StreamCounted", "stream 500 2500", StreamCommand{500, 2500}},
        CommandCase{"Stop", "stop", StopCommand{}},
        CommandCase{"AnswerOff", "answer off", AnswerCommand{false}},
        CommandCase{"AnswerOn", "answer on", AnswerCommand{true}},
        CommandCase{"GetReportOff", "getreport off", GetReportCommand{false}},
        CommandCase{"GetReportOn", "getreport on", GetReportCommand{true}},
        CommandCase{"Sleep", "sleep 250", SleepCommand{250}},
        CommandCase{"Quit", "quit", QuitCommand{}}, CommandCase{"Help", "help", HelpCommand{}}),
    [](const testing::TestParamInfo<CommandCase>& info) { return info.param.name; });

struct BadLineCase {
  const char* name;
  std::string line;
};

// Test output names the case rather than dumping its bytes.
void PrintTo(const BadLineCase& c, std::ostream* os) {
  *os << c.name;
}

class GeneratorCommandRefuse : public testing::TestWithParam<BadLineCase> {};

// A refusal must also carry a text, so that whoever typed the line can be told why.
TEST_P(GeneratorCommandRefuse, GivesAnErrorAndNoCommand) {
  const ParsedLine parsed = parseCommand(GetParam().line);
  ASSERT_FALSE(parsed.ok()) << "no command";
  EXPECT_NE(parsed.problem(), "");
}

// Several lines sit just past a limit: 256 no longer fits the enable byte, and 4294967296 is 2^32,
// one more than 32 bits hold. "send 0 1" has two digits in all but is still refused, as each
// spaced group must hold whole bytes.
INSTANTIATE_TEST_SUITE_P(
    Lines, GeneratorCommandRefuse,
    testing::Values(
        BadLineCase{"Unknown", "explode"}, BadLineCase{"PlugWithArgument", "plug 2"},
        BadLineCase{"SendNothing", "send"}, BadLineCase{"SendOddHex", "send 0 1"},
        BadLineCase{"ShortWholeReport", "short 64"}, BadLineCase{"ShortZero", "short 0"},
        BadLineCase{"SetGeneratorThree", "set 3 0 0x2000 1000000"},
        BadLineCase{"SetEnableTooBig", "set 1 256 0x2000 1000000"},
        BadLineCase{"SetMilliHzTooBig", "set 1 0 0x2000 4294967296"},
        BadLineCase{"SetMissingField", "set 1 0 0x2000"}, BadLineCase{"StreamRateZero", "stream 0"},
        BadLineCase{"StreamRateTooHigh", "stream 100001"},
        BadLineCase{"StreamCountZero", "stream 10 0"}, BadLineCase{"AnswerMaybe", "answer maybe"},
        BadLineCase{"GetReportMaybe", "getreport maybe"}, BadLineCase{"SleepNegative", "sleep -5"}),
    [](const testing::TestParamInfo<BadLineCase>& info) { return info.param.name; });

// Two hex digits make one byte, so 2 * MaxInputReportLength digits fill the limit exactly. The
// extra "AA" adds one whole byte, so the refusal comes from the length and not from an odd digit
// count.
TEST(GeneratorCommand, SendTakesAnyLengthUpToTheKernelsLimit) {
  const std::string longest = "send " + std::string(2 * MaxInputReportLength, 'A');
  const ParsedLine parsed = parseCommand(longest);
  ASSERT_TRUE(parsed.ok() && parsed->has_value());
  EXPECT_EQ(std::get<SendCommand>(**parsed).bytes.size(), MaxInputReportLength);
  EXPECT_FALSE(parseCommand(longest + "AA").ok()) << "no command";
}

// Success has to be asserted before has_value() is asked, since an error holds no optional to look
// into.
TEST(GeneratorCommand, BlankLinesAndCommentsAreNeitherCommandsNorErrors) {
  for (const char* line : {"", "   ", "# plug"}) {
    const ParsedLine parsed = parseCommand(line);
    ASSERT_TRUE(parsed.ok()) << line << ": " << parsed.problem();
    EXPECT_FALSE(parsed->has_value()) << line;
  }
}

}  // namespace

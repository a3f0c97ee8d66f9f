/*
 * Checks how command-line words become either a set of options or a problem text for the user. The
 * parse helper turns a list of strings into the views the parser takes; a test then reads value()
 * after a success or problem() after a refusal. The help text is checked apart, by searching it
 * for each option.
 */
#include "win32-response/ResponseCommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

base::Result<ResponseOptions, options::Problem> parse(const std::vector<std::string>& args) {
  // The views borrow the characters of args, which for a braced list is gone by the time the test
  // reads the result.
  return parseResponseOptions(std::vector<std::string_view>(args.begin(), args.end()));
}

TEST(ResponseCommandLine, TakesEveryOptionOfTheTable) {
  // Both ways of giving a value are mixed here: --from=50 in one word, --to 15000.5 in two. The
  // comma in hw:1,0 belongs to the value.
  const auto parsed = parse({"--gen",       "2",        "--from=50", "--to",  "15000.5", "--steps",
                             "7",           "--linear", "--settle",  "0",     "--input", "hw:1,0",
                             "--reference", "none",     "--start",   "--csv", "a.csv",   "--png",
                             "b.png",       "--svg",    "c.svg",     "--quit"});
  ASSERT_TRUE(parsed) << parsed.problem();
  const ResponseOptions& o = parsed.value();
  EXPECT_EQ(o.gen, 2);
  EXPECT_EQ(o.fromHz, 50.0);
  EXPECT_EQ(o.toHz, 15000.5);
  EXPECT_EQ(o.steps, 7);
  EXPECT_TRUE(o.linear);
  EXPECT_EQ(o.settleMs, 0);
  EXPECT_EQ(o.input, "hw:1,0");
  EXPECT_EQ(o.reference, ReferenceInput::None);
  EXPECT_TRUE(o.start);
  EXPECT_EQ(o.csv, "a.csv");
  EXPECT_EQ(o.png, "b.png");
  EXPECT_EQ(o.svg, "c.svg");
  EXPECT_TRUE(o.quit);
  EXPECT_FALSE(o.help);
}

TEST(ResponseCommandLine, NothingGivenLeavesTheWindowsOwnSettings) {
  const auto parsed = parse({});
  ASSERT_TRUE(parsed);
  EXPECT_FALSE(parsed.value().gen || parsed.value().fromHz || parsed.value().steps ||
               parsed.value().input || parsed.value().reference || parsed.value().start);
}

TEST(ResponseCommandLine, RefusesWhatItCannotMeasureInWords) {
  struct Case {
    std::vector<std::string> args;
    std::string problem;
  };
  // Each refusal quotes the value as typed. nan compares false with both limits, so a check for
  // being outside them would let it pass; 1e999 is too large for a double; 20abc begins as a good
  // number but does not end as one.
  const Case cases[] = {
      {{"--gen", "3"}, "--gen: \"3\" is not between 1 and 2"},
      {{"--gen", "1.5"}, "--gen: \"1.5\" is not between 1 and 2"},
      {{"--from", "0"}, "--from: \"0\" is not between 1 and 23999"},
      {{"--to", "24000"}, "--to: \"24000\" is not between 1 and 23999"},
      {{"--to", "nan"}, "--to: \"nan\" is not between 1 and 23999"},
      {{"--to", "inf"}, "--to: \"inf\" is not between 1 and 23999"},
      {{"--to", "1e999"}, "--to: \"1e999\" is not between 1 and 23999"},
      {{"--from", "20abc"}, "--from: \"20abc\" is not between 1 and 23999"},
      {{"--from", " 20"}, "--from: \" 20\" is not between 1 and 23999"},
      {{"--from", ""}, "--from: \"\" is not between 1 and 23999"},
      {{"--steps", "1"}, "--steps: \"1\" is not between 2 and 1000"},
      {{"--steps", "-5"}, "--steps: \"-5\" is not between 2 and 1000"},
      {{"--settle", "10001"}, "--settle: \"10001\" is not between 0 and 10000"},
      {{"--reference", "LEFT"}, "--reference: \"LEFT\" is not left, right or none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front() + " " + c.args.back());
    const auto parsed = parse(c.args);
    // Stops here on a success, which has no problem text to compare.
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.problem(), c.problem);
  }
  // The shared parser's own refusals.
  EXPECT_FALSE(parse({"--frequency", "20"}));
  EXPECT_FALSE(parse({"--steps"}));
  EXPECT_FALSE(parse({"--steps", "5", "--steps", "6"}));
  EXPECT_FALSE(parse({"measure"}));
}

TEST(ResponseCommandLine, TheHelpListsEveryOption) {
  const std::string help = responseHelpText();
  for (const char* name :
       {"--gen N", "--from HZ", "--to HZ", "--steps N", "--linear", "--settle MS", "--input DEVICE",
        "--reference SIDE", "--start", "--csv FILE", "--png FILE", "--svg FILE", "--quit", "--help",
        "--version"}) {
    EXPECT_NE(help.find(name), std::string::npos) << name;
  }
}

}  // namespace

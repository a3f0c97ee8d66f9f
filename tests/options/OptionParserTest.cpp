// The one command-line parser: long options with their values, the same errors for every
// program, and the help's layout.
#include "options/OptionParser.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <sstream>

namespace {

// HelpLinesKeepOneColumn picks rows 0, 1 and 3 by index, so new rows belong at the end. An empty
// second member makes the option a flag; any other text is the name shown for its value in the
// help.
const std::array<options::Option, 4> Table{{
    {"--name", "TEXT", "a name"},
    {"--flag", {}, "a flag"},
    {"--help", {}, "show this help"},
    {"--two-lines", "N", "first line\nsecond line"},
}};

// Both lambdas capture this, so what the parser hands over lands in this object and stays after
// run returns. A second run on the same Walk would add to the first one's results.
struct Walk {
  std::map<std::string, std::string> taken;  // option -> value
  std::vector<std::string> words;
  options::Taken run(const std::vector<std::string_view>& args, bool takesWords) {
    options::Handlers handlers{
        [](std::string_view name) -> const options::Option* {
          for (const auto& option : Table) {
            if (option.name == name) {
              return &option;
            }
          }
          // The null pointer is how the parser learns that a name is unknown; the error text for
          // it comes from the parser, not from here.
          return nullptr;
        },
        [this](const options::Option& option, std::string_view value) -> options::Taken {
          // One value is refused on purpose, to show that a handler's own failure comes back from
          // parseArguments with its text unchanged.
          if (value == "bad") {
            return base::fail(std::string(option.name) + ": \"bad\" is bad");
          }
          taken[std::string(option.name)] = std::string(value);
          return {};
        },
        nullptr};
    // Without takesWords the word handler stays null, and the parser then refuses a loose word, as
    // the "stray" case expects.
    if (takesWords) {
      handlers.word = [this](std::string_view word) {
        words.emplace_back(word);
        return options::Taken{};
      };
    }
    return options::parseArguments(args, handlers);
  }
};

TEST(OptionParser, TakesValuesBothWaysAndFlags) {
  Walk walk;
  // The list mixes both value forms with loose words; a lone "-" counts as a word, not as an
  // option.
  const auto taken = walk.run({"--name", "a b", "word", "--flag", "--two-lines=--x", "-"}, true);
  ASSERT_TRUE(taken) << taken.problem();
  EXPECT_EQ(walk.taken["--name"], "a b");
  EXPECT_EQ(walk.taken["--flag"], "");
  EXPECT_EQ(walk.taken["--two-lines"], "--x") << "after '=' the value is anything";
  EXPECT_EQ(walk.words, (std::vector<std::string>{"word", "-"}));
}

TEST(OptionParser, RefusesWhatIsWrongWithOneTextPerFault) {
  struct Case {
    std::vector<std::string_view> args;
    bool takesWords;
    const char* problem;
  };
  // The last case holds two faults: parsing stops at --bogus, so the missing value of --name is
  // not reported.
  const Case cases[] = {
      {{"--bogus"}, true, "unknown option --bogus"},
      {{"--bogus=1"}, true, "unknown option --bogus"},
      {{"-n"}, true, "unknown option -n (options are long: --help)"},
      {{"--flag=yes"}, true, "option --flag takes no value"},
      {{"--name"}, true, "option --name needs a value"},
      {{"--name", "a", "--name=b"}, true, "option --name given twice"},
      {{"stray"}, false, "unexpected argument \"stray\""},
      {{"--name", "bad"}, true, "--name: \"bad\" is bad"},
      {{"--flag", "--bogus", "--name"}, true, "unknown option --bogus"},
  };
  for (const Case& c : cases) {
    Walk walk;
    const auto taken = walk.run(c.args, c.takesWords);
    ASSERT_FALSE(taken) << c.problem;
    EXPECT_EQ(taken.problem(), c.problem);
  }
  Walk helpTwice;
  EXPECT_TRUE(helpTwice.run({"--help", "--help"}, false)) << "--help may come again";
}

TEST(OptionParser, HelpLinesKeepOneColumn) {
  // The help text starts after 20 characters, also on a continued line: "  --name TEXT" has 13, so
  // 7 spaces follow.
  const std::string lines = options::optionLines({&Table[0], &Table[1], &Table[3]});
  EXPECT_EQ(lines,
            "  --name TEXT       a name\n"
            "  --flag            a flag\n"
            "  --two-lines N     first line\n"
            "                    second line\n");
  // These names take 28 characters, past the column, so a single space separates them from the
  // help.
  const options::Option longOne{"--a-very-long-option", "VALUE", "its help"};
  EXPECT_EQ(options::optionLines({&longOne}), "  --a-very-long-option VALUE its help\n");
}

TEST(OptionParser, EndsWithoutARunAsEveryProgramDoes) {
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(options::endWithoutRun("prog", "help text\n", "", out, err), 0);
  EXPECT_EQ(out.str(), "help text\n");
  EXPECT_EQ(err.str(), "");
  // A problem text selects the error stream and the usage exit code; an empty one, as above,
  // prints the help and gives 0.
  EXPECT_EQ(options::endWithoutRun("prog", "", "option --x needs a value", out, err),
            options::ExitUsage);
  EXPECT_EQ(err.str(), "prog: option --x needs a value\n");
  EXPECT_TRUE(options::versionText("prog").starts_with("prog "));
  EXPECT_TRUE(options::versionText("prog").ends_with("\n"));
}

}  // namespace

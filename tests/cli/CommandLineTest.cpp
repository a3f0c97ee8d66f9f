#include "cli/CommandLine.h"

#include <gtest/gtest.h>

#include <clocale>
#include <locale>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cli/FrequencyText.h"

namespace {

std::vector<std::string_view> split(const std::string& line) {
  static std::vector<std::string> storage;  // views into it stay valid for the test
  storage.clear();
  std::istringstream words(line);
  for (std::string word; words >> word;) {
    storage.push_back(word);
  }
  return {storage.begin(), storage.end()};
}

struct FrequencyCase {
  std::string text;
  std::optional<double> hz;  // empty: refused
};

const std::vector<FrequencyCase> FrequencyCases = {
    {"1000", 1000.0},
    {"1000.5", 1000.5},
    {"1e3", 1000.0},
    {"1E3", 1000.0},
    {"1k", 1000.0},
    {"1.5k", 1500.0},
    {"0.1k", 100.0},
    {"0", 0.0},
    {"0.0", 0.0},
    {"4294967.295", 4294967.295},
    {"4294967.2954", 4294967.2954},  // rounds to the largest millihertz value
    {".5", 0.5},
    {"4294967.296", std::nullopt},
    {"5e6", std::nullopt},
    {"-1", std::nullopt},
    {"-0.0006", std::nullopt},
    {"nan", std::nullopt},
    {"NaN", std::nullopt},
    {"inf", std::nullopt},
    {"infinity", std::nullopt},
    {"1e999", std::nullopt},
    {"1000,5", std::nullopt},
    {"+1000", std::nullopt},
    {" 1000", std::nullopt},
    {"1000 ", std::nullopt},
    {"0x10", std::nullopt},
    {"1kk", std::nullopt},
    {"1e3k", std::nullopt},
    {"1M", std::nullopt},
    {"k", std::nullopt},
    {"", std::nullopt},
    {"1000Hz", std::nullopt},
};

void expectFrequencyTable() {
  for (const FrequencyCase& c : FrequencyCases) {
    const ParsedFrequency parsed = parseFrequency(c.text);
    if (c.hz) {
      ASSERT_TRUE(parsed.ok()) << "\"" << c.text << "\": " << parsed.problem();
      EXPECT_EQ(*parsed, *c.hz) << "\"" << c.text << "\"";
    } else {
      EXPECT_FALSE(parsed.ok()) << "\"" << c.text << "\"";
    }
  }
}

TEST(FrequencyText, TableOfGoodAndBadFrequencies) {
  expectFrequencyTable();
}

// A user's decimal-comma locale, both the C library's LC_NUMERIC and the C++ global locale,
// must change nothing: scripts pass "1000.5" whatever the machine's language.
class DecimalCommaLocale : public ::testing::TestWithParam<const char*> {};

TEST_P(DecimalCommaLocale, ChangesNothing) {
  const char* name = GetParam();
  const std::string previousC = std::setlocale(LC_NUMERIC, nullptr);
  ASSERT_NE(std::setlocale(LC_NUMERIC, name), nullptr)
      << name << " is not installed (scripts/setup.sh generates it)";
  ASSERT_EQ(*std::localeconv()->decimal_point, ',');
#ifdef _WIN32
  // MinGW's C++ library knows no named locale but "C": only the C library's is switched there.
  const std::locale previousCpp = std::locale::global(std::locale::classic());
#else
  const std::locale previousCpp = std::locale::global(std::locale(name));
  ASSERT_EQ(std::use_facet<std::numpunct<char>>(std::locale()).decimal_point(), ',');
#endif

  expectFrequencyTable();
  const ParsedCommandLine parsed =
      parseCommandLine(split("sweep --gen 1 --from 0.5 --to 2.5k "
                             "--steps 3 --dwell 2.5"));
  ASSERT_TRUE(parsed.invocation) << parsed.error;
  EXPECT_EQ(parsed.invocation->sweep.range.fromHz, 0.5);
  EXPECT_EQ(parsed.invocation->sweep.range.toHz, 2500.0);
  EXPECT_EQ(parsed.invocation->sweep.dwell, std::chrono::microseconds(2500));

  std::locale::global(previousCpp);
  std::setlocale(LC_NUMERIC, previousC.c_str());
}

#ifdef _WIN32
INSTANTIATE_TEST_SUITE_P(CommandLine, DecimalCommaLocale,
                         ::testing::Values("German_Germany.1252", "French_France.1252"));
#else
INSTANTIATE_TEST_SUITE_P(CommandLine, DecimalCommaLocale,
                         ::testing::Values("de_DE.UTF-8", "fr_FR.UTF-8"));
#endif

struct GoodLine {
  std::string line;
  std::function<void(const Invocation&)> check;
};

const std::vector<GoodLine> GoodLines = {
    {"list", [](const Invocation& i) { EXPECT_EQ(i.kind, CommandKind::List); }},
    {"--json list",
     [](const Invocation& i) {
       EXPECT_EQ(i.kind, CommandKind::List);
       EXPECT_TRUE(i.json);
     }},
    {"set --gen 1 --on --serial TV-0042",
     [](const Invocation& i) {
       EXPECT_EQ(i.serialNumber, "TV-0042");
       EXPECT_FALSE(i.devicePath);
     }},
    {"list --serial=TV-0042", [](const Invocation& i) { EXPECT_EQ(i.serialNumber, "TV-0042"); }},
    {"get --device /dev/hidraw3 --timeout=250",
     [](const Invocation& i) {
       EXPECT_EQ(i.kind, CommandKind::Get);
       EXPECT_EQ(i.devicePath, "/dev/hidraw3");
       EXPECT_EQ(i.reportTimeout, std::chrono::milliseconds(250));
       EXPECT_FALSE(i.json);
     }},
    {"set --gen 2 --freq 440 --wave square",
     [](const Invocation& i) {
       EXPECT_EQ(i.kind, CommandKind::Set);
       EXPECT_EQ(i.change.gen, 2);
       EXPECT_EQ(i.change.frequencyHz, 440.0);
       EXPECT_EQ(i.change.ctrlWord, cwSquare);
       EXPECT_FALSE(i.change.running);
       EXPECT_FALSE(i.otherDefaults);
     }},
    {"set --gen=1 --off",
     [](const Invocation& i) {
       EXPECT_EQ(i.change.gen, 1);
       EXPECT_EQ(i.change.running, false);
       EXPECT_FALSE(i.change.ctrlWord);
       EXPECT_FALSE(i.change.frequencyHz);
     }},
    {"set --gen 1 --on --wave triangle --other-defaults",
     [](const Invocation& i) {
       EXPECT_EQ(i.change.running, true);
       EXPECT_EQ(i.change.ctrlWord, cwTriangle);
       EXPECT_TRUE(i.otherDefaults);
     }},
    {"watch --json",
     [](const Invocation& i) {
       EXPECT_EQ(i.kind, CommandKind::Watch);
       EXPECT_TRUE(i.json);
     }},
    {"sweep --gen 1 --from 100 --to 1000 --steps 10 --dwell 10",
     [](const Invocation& i) {
       EXPECT_EQ(i.kind, CommandKind::Sweep);
       EXPECT_EQ(i.sweep.gen, 1);
       EXPECT_EQ(i.sweep.range.fromHz, 100.0);
       EXPECT_EQ(i.sweep.range.toHz, 1000.0);
       EXPECT_EQ(i.sweep.range.steps, 10u);
       EXPECT_FALSE(i.sweep.range.stepHz);
       EXPECT_FALSE(i.sweep.range.logarithmic);
       EXPECT_EQ(i.sweep.dwell, std::chrono::milliseconds(10));
       EXPECT_EQ(i.sweep.repeat, 1u);
       EXPECT_FALSE(i.sweep.restore);
     }},
    {"sweep --gen 2 --from 20 --to 20k --steps 31 --log --dwell 0.5 --repeat 3 --restore",
     [](const Invocation& i) {
       EXPECT_EQ(i.sweep.range.toHz, 20000.0);
       EXPECT_TRUE(i.sweep.range.logarithmic);
       EXPECT_EQ(i.sweep.dwell, std::chrono::microseconds(500));
       EXPECT_EQ(i.sweep.repeat, 3u);
       EXPECT_TRUE(i.sweep.restore);
     }},
    {"sweep --gen 1 --from 1000 --to 100 --step 50 --dwell 1",
     [](const Invocation& i) { EXPECT_EQ(i.sweep.range.stepHz, 50.0); }},
    {"response --gen 2 --from 20 --to 20k --steps 31 --log",
     [](const Invocation& i) {
       EXPECT_EQ(i.kind, CommandKind::Response);
       EXPECT_EQ(i.response.gen, 2);
       EXPECT_EQ(i.response.range.fromHz, 20.0);
       EXPECT_EQ(i.response.range.toHz, 20000.0);
       EXPECT_EQ(i.response.range.steps, 31u);
       EXPECT_TRUE(i.response.range.logarithmic);
       // The defaults: enough settling for a sound card's path, the system's default input.
       EXPECT_EQ(i.response.settle, std::chrono::milliseconds(100));
       EXPECT_EQ(i.response.input, "default");
       EXPECT_EQ(i.response.rateHz, 48000u);
       EXPECT_EQ(i.response.reference, ReferenceInput::Left);
       EXPECT_FALSE(i.response.csvPath);
       EXPECT_FALSE(i.response.plotPath);
       EXPECT_FALSE(i.response.restore);
     }},
    {"response --gen 1 --from 100 --to 1000 --steps 2 --settle 250 --input hw:1,0 --rate 96000 "
     "--reference right --csv out.csv --plot out.svg --restore --json --device /dev/hidraw2",
     [](const Invocation& i) {
       EXPECT_EQ(i.response.settle, std::chrono::milliseconds(250));
       EXPECT_EQ(i.response.input, "hw:1,0");
       EXPECT_EQ(i.response.rateHz, 96000u);
       EXPECT_EQ(i.response.reference, ReferenceInput::Right);
       EXPECT_EQ(i.response.csvPath, "out.csv");
       EXPECT_EQ(i.response.plotPath, "out.svg");
       EXPECT_TRUE(i.response.restore);
       EXPECT_TRUE(i.json);
       EXPECT_EQ(i.devicePath, "/dev/hidraw2");
       EXPECT_FALSE(i.response.range.logarithmic);
     }},
    {"response --gen 1 --from 1k --to 2k --steps 3 --reference none --plot bode.png --settle 0",
     [](const Invocation& i) {
       EXPECT_EQ(i.response.reference, ReferenceInput::None);
       EXPECT_EQ(i.response.plotPath, "bode.png");
       EXPECT_EQ(i.response.settle, std::chrono::milliseconds(0));
       EXPECT_FALSE(i.response.distortion);
       EXPECT_FALSE(i.response.thdPlotPath);
     }},
    {"response --gen 1 --from 1k --to 2k --steps 3 --distortion --thd-plot thd.svg "
     "--plot bode.png",
     [](const Invocation& i) {
       EXPECT_TRUE(i.response.distortion);
       EXPECT_EQ(i.response.thdPlotPath, "thd.svg");
       EXPECT_EQ(i.response.plotPath, "bode.png");
     }},
};

TEST(CommandLine, GoodLinesGiveTheirInvocation) {
  for (const GoodLine& row : GoodLines) {
    SCOPED_TRACE(row.line);
    const ParsedCommandLine parsed = parseCommandLine(split(row.line));
    ASSERT_TRUE(parsed.invocation) << parsed.error;
    EXPECT_TRUE(parsed.error.empty());
    row.check(*parsed.invocation);
  }
}

struct BadLine {
  std::string line;
  std::string errorHas;
};

const std::vector<BadLine> BadLines = {
    {"", "no command"},
    {"frobnicate", "unknown command"},
    {"list --gen 1", "does not go with list"},
    {"get --device /dev/hidraw3 --serial TV-0042", "--device and --serial exclude each other"},
    {"watch --serial TV-0042 --serial TV-0043", "given twice"},
    {"list --serial", "needs a value"},
    {"get --freq 1", "does not go with get"},
    {"list extra", "unexpected argument"},
    {"list -j", "unknown option"},
    {"list --bogus", "unknown option --bogus"},
    {"set --freq 440", "needs --gen"},
    {"set --gen 1", "at least one of"},
    {"set --gen 0 --on", "not a generator"},
    {"set --gen 3 --on", "not a generator"},
    {"set --gen one --on", "not a generator"},
    {"set --gen 1 --on --off", "--on and --off exclude each other"},
    {"sweep --gen 1 --from 1 --to 2 --steps 3 --dwell 1 --on", "--on does not go with sweep"},
    {"list --version=2", "takes no value"},
    {"set --gen 1 --wave sawtooth", "not sine, triangle or square"},
    {"set --gen 1 --freq", "needs a value"},
    {"set --gen 1 --freq 1000,5", "invalid frequency"},
    {"set --gen 1 --freq nan", "invalid frequency"},
    {"set --gen 1 --freq inf", "not a finite number"},
    {"set --gen 1 --freq 1e999", "out of range"},
    {"set --gen 1 --freq 5000000", "out of range"},
    {"set --gen 1 --freq -5", "out of range"},
    {"set --gen 1 --freq 1 --freq 2", "given twice"},
    {"set --gen 1 --json=yes --on", "takes no value"},
    {"get --timeout 0", "--timeout"},
    {"get --timeout soon", "--timeout"},
    {"sweep --gen 1 --from 1 --to 2 --dwell 10", "one of --steps N or --step HZ"},
    {"sweep --gen 1 --from 1 --to 2 --steps 3 --step 1 --dwell 10", "one of --steps"},
    {"sweep --gen 1 --from 1 --to 2 --steps 3", "needs --dwell"},
    {"sweep --gen 1 --to 2 --steps 3 --dwell 1", "sweep needs --from HZ"},
    {"sweep --gen 1 --from 2 --steps 3 --dwell 1", "sweep needs --to HZ"},
    {"sweep --gen 1 --from 1 --to 2 --steps 1 --dwell 1", "--steps"},
    {"sweep --gen 1 --from 1 --to 2 --steps 3 --dwell 0", "--dwell"},
    {"sweep --gen 1 --from 1 --to 2 --steps 3 --dwell -1", "--dwell"},
    {"sweep --gen 1 --from 1 --to 2 --steps 3 --dwell 1,5", "--dwell"},
    {"sweep --gen 1 --from 0 --to 2 --steps 3 --log --dwell 1", "above 0 Hz"},
    {"sweep --gen 1 --from 1 --to 2 --step 0 --dwell 1", "above 0 Hz"},
    {"sweep --gen 1 --from 1 --to 2 --step 1 --log --dwell 1", "--log goes with --steps"},
    {"sweep --gen 1 --from 0 --to 4294967 --step 0.0001 --dwell 1", "more than"},
    {"sweep --gen 1 --from 1 --to 2 --steps 3 --dwell 1 --repeat 0", "--repeat"},
    {"response --from 20 --to 20k --steps 3", "needs --gen"},
    {"response --gen 1 --to 20k --steps 3", "response needs --from HZ"},
    {"response --gen 1 --from 20 --to 20k", "response needs --steps N"},
    {"response --gen 1 --from 20 --to 20k --step 10", "does not go with response"},
    {"response --gen 1 --from 20 --to 20k --steps 3 --dwell 5", "does not go with response"},
    {"sweep --gen 1 --from 1 --to 2 --steps 3 --dwell 1 --settle 5", "does not go with sweep"},
    {"set --gen 1 --on --input hw:0", "does not go with set"},
    {"response --gen 1 --from 20 --to 30k --steps 3", "below half the sample rate"},
    {"response --gen 1 --from 20 --to 40k --steps 3 --rate 96000 --log --settle 1 --rate 8000",
     "given twice"},
    {"response --gen 1 --from 0 --to 20k --steps 3", "above 0 Hz"},
    {"response --gen 1 --from 20 --to 20k --steps 3 --reference middle", "left, right or none"},
    {"response --gen 1 --from 20 --to 20k --steps 3 --rate 4000", "--rate"},
    {"response --gen 1 --from 20 --to 20k --steps 3 --rate 48k", "--rate"},
    {"response --gen 1 --from 20 --to 20k --steps 3 --settle -1", "--settle"},
    {"response --gen 1 --from 20 --to 20k --steps 3 --settle 1.5", "--settle"},
    {"response --gen 1 --from 20 --to 20k --steps 3 --plot bode.pdf", ".svg or .png"},
    {"response --gen 1 --from 20 --to 20k --steps 3 --thd-plot thd.pdf", ".svg or .png"},
    {"sweep --gen 1 --from 20 --to 20k --steps 3 --dwell 10 --distortion", "--distortion"},
    {"response --gen 1 --from 20 --to 20k --steps 3 --input=", "needs a name"},
};

TEST(CommandLine, BadLinesAreUsageErrorsThatSayWhy) {
  for (const BadLine& row : BadLines) {
    SCOPED_TRACE(row.line);
    const ParsedCommandLine parsed = parseCommandLine(split(row.line));
    EXPECT_FALSE(parsed.invocation);
    EXPECT_NE(parsed.error.find(row.errorHas), std::string::npos) << parsed.error;
    EXPECT_TRUE(parsed.output.empty());
  }
}

TEST(CommandLine, HelpOnEveryCommandAndVersion) {
  for (const std::string command : {"", "list ", "get ", "set ", "watch ", "sweep ", "response "}) {
    const ParsedCommandLine parsed = parseCommandLine(split(command + "--help"));
    EXPECT_FALSE(parsed.invocation) << command;
    EXPECT_TRUE(parsed.error.empty()) << command;
    EXPECT_TRUE(parsed.output.starts_with("Usage: tivolanctl " + command)) << parsed.output;
  }
  // --help wins over what else is wrong or missing on the line.
  EXPECT_NE(parseCommandLine(split("set --help")).output.find("--other-defaults"),
            std::string::npos);
  EXPECT_NE(parseCommandLine(split("sweep --help")).output.find("last step"), std::string::npos);
  EXPECT_NE(parseCommandLine(split("response --help")).output.find("--reference SIDE"),
            std::string::npos);
  const ParsedCommandLine version = parseCommandLine(split("--version"));
  EXPECT_TRUE(version.output.starts_with("tivolanctl ")) << version.output;
}

// Every command's help lists each option it takes once, and only options it takes: the help
// and the parser come from one table.
TEST(CommandLine, EachCommandsHelpListsEachOptionItTakesOnce) {
  for (const std::string command : {"list", "get", "set", "watch", "sweep"}) {
    SCOPED_TRACE(command);
    const std::string help = parseCommandLine(split(command + " --help")).output;
    std::map<std::string, int> listed;
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) {
      if (line.starts_with("  --")) {
        ++listed[line.substr(2, line.find(' ', 2) - 2)];
      }
    }
    EXPECT_TRUE(listed.contains("--help"));
    for (const auto& [option, times] : listed) {
      SCOPED_TRACE(option);
      EXPECT_EQ(times, 1);
      // The parser takes it with this command: any refusal is about its value or what is
      // missing, never that it does not go with the command.
      const std::string error = parseCommandLine(split(command + " " + option + " 1")).error;
      EXPECT_EQ(error.find("does not go with"), std::string::npos) << error;
      EXPECT_EQ(error.find("unknown option"), std::string::npos) << error;
    }
  }
  const std::string sweepHelp = parseCommandLine(split("sweep --help")).output;
  EXPECT_NE(sweepHelp.find("(--steps N | --step HZ)"), std::string::npos) << sweepHelp;
  EXPECT_EQ(parseCommandLine(split("list --help")).output.find("--device"), std::string::npos);
}

}  // namespace

// tivolan-scpid's command line.
#include "scpid/DaemonCommandLine.h"

#include <gtest/gtest.h>

namespace {

TEST(DaemonCommandLine, TakesItsOptionsAndRefusesTheRest) {
  struct Case {
    const char* name;
    std::vector<std::string_view> args;
    bool runs;
    ListenAddress listen;
    bool mdns;
  };
  const Case cases[] = {
      {"no options: loopback, 5025", {}, true, ListenAddress{"127.0.0.1", false, 5025}, false},
      {"--listen ADDR",
       {"--listen", "0.0.0.0"},
       true,
       ListenAddress{"0.0.0.0", false, 5025},
       false},
      {"--listen=ADDR:PORT and --mdns",
       {"--listen=[::]:6000", "--mdns"},
       true,
       ListenAddress{"::", true, 6000},
       true},
      {"--listen without a value", {"--listen"}, false, {}, false},
      {"--listen with a name", {"--listen", "lab-pc"}, false, {}, false},
      {"--mdns with a value", {"--mdns=yes"}, false, {}, false},
      {"an unknown option", {"--port", "5025"}, false, {}, false},
      {"a stray argument", {"serve"}, false, {}, false},
  };
  for (const auto& c : cases) {
    const auto parsed = parseDaemonCommandLine(c.args);
    ASSERT_EQ(parsed.options.has_value(), c.runs) << c.name;
    EXPECT_EQ(parsed.error.empty(), c.runs) << c.name;
    if (c.runs) {
      EXPECT_EQ(parsed.options->listen, c.listen) << c.name;
      EXPECT_EQ(parsed.options->mdns, c.mdns) << c.name;
    }
  }
}

TEST(DaemonCommandLine, SimulateServesTheSimulatedGeneratorOnlyWhenAsked) {
  struct Case {
    const char* name;
    std::vector<std::string_view> args;
    bool runs;
    bool simulate;
  };
  const Case cases[] = {
      {"the hardware by default", {}, true, false},
      {"--simulate", {"--simulate"}, true, true},
      {"with --listen", {"--listen", "0.0.0.0:6000", "--simulate"}, true, true},
      {"--simulate with a value", {"--simulate=yes"}, false, false},
  };
  for (const auto& c : cases) {
    const auto parsed = parseDaemonCommandLine(c.args);
    ASSERT_EQ(parsed.options.has_value(), c.runs) << c.name;
    if (c.runs) {
      EXPECT_EQ(parsed.options->simulate, c.simulate) << c.name;
    }
  }
}

TEST(DaemonCommandLine, HelpNamesEveryOptionAndVersionTheProgram) {
  const auto help = parseDaemonCommandLine({"--help"});
  ASSERT_FALSE(help.options);
  for (const char* option :
       {"--listen ADDR[:PORT]", "--mdns", "--simulate", "--help", "--version", "authentication"}) {
    EXPECT_NE(help.output.find(option), std::string::npos) << option;
  }
  const auto version = parseDaemonCommandLine({"--version"});
  EXPECT_EQ(version.output.rfind("tivolan-scpid ", 0), 0u) << version.output;
}

}  // namespace

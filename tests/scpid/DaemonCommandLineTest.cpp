// tivolan-scpid's command line.
#include "scpid/DaemonCommandLine.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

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

TEST(DaemonCommandLine, TakesTheVxi11Options) {
  struct Case {
    const char* name;
    std::vector<std::string_view> args;
    bool runs;
    bool vxi11;
    std::uint16_t vxi11Port;
  };
  const Case cases[] = {
      {"no options: VXI-11 on, any port", {}, true, true, 0},
      {"--no-vxi11", {"--no-vxi11"}, true, false, 0},
      {"--no-vxi11 then --vxi11: the last wins", {"--no-vxi11", "--vxi11"}, true, true, 0},
      {"--vxi11-port PORT", {"--vxi11-port", "1024"}, true, true, 1024},
      {"--vxi11-port=65535", {"--vxi11-port=65535"}, true, true, 65535},
      {"--vxi11-port past 65535", {"--vxi11-port", "65536"}, false, true, 0},
      {"--vxi11-port of words", {"--vxi11-port", "any"}, false, true, 0},
      {"--vxi11-port negative", {"--vxi11-port", "-1"}, false, true, 0},
      {"--vxi11-port empty", {"--vxi11-port="}, false, true, 0},
      {"--vxi11 with a value", {"--vxi11=yes"}, false, true, 0},
  };
  for (const auto& c : cases) {
    const auto parsed = parseDaemonCommandLine(c.args);
    ASSERT_EQ(parsed.options.has_value(), c.runs) << c.name;
    if (c.runs) {
      EXPECT_EQ(parsed.options->vxi11, c.vxi11) << c.name;
      EXPECT_EQ(parsed.options->vxi11Port, c.vxi11Port) << c.name;
    } else {
      EXPECT_NE(parsed.error.find("--vxi11"), std::string::npos) << c.name << ": " << parsed.error;
    }
  }
  const auto help = parseDaemonCommandLine({"--help"});
  for (const char* option : {"--vxi11 ", "--no-vxi11", "--vxi11-port PORT", "port mapper"}) {
    EXPECT_NE(help.output.find(option), std::string::npos) << option;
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

TEST(DaemonCommandLine, SerialChoosesTheGeneratorToServe) {
  struct Case {
    const char* name;
    std::vector<std::string_view> args;
    bool runs;
    std::optional<std::string> serialNumber;
  };
  const Case cases[] = {
      {"the last plugged in by default", {}, true, std::nullopt},
      {"--serial SN", {"--serial", "TV-0042"}, true, "TV-0042"},
      {"--serial=SN beside --listen",
       {"--listen", "127.0.0.1:5026", "--serial=TV 7"},
       true,
       "TV 7"},
      {"--serial without a value", {"--serial"}, false, std::nullopt},
      {"--serial empty", {"--serial="}, false, std::nullopt},
      {"--serial twice", {"--serial", "A", "--serial", "B"}, false, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto parsed = parseDaemonCommandLine(c.args);
    ASSERT_EQ(parsed.options.has_value(), c.runs) << c.name;
    if (c.runs) {
      EXPECT_EQ(parsed.options->serialNumber, c.serialNumber) << c.name;
    } else {
      EXPECT_NE(parsed.error.find("--serial"), std::string::npos) << c.name << ": " << parsed.error;
    }
  }
  EXPECT_NE(parseDaemonCommandLine({"--help"}).output.find("--serial SN"), std::string::npos);
}

TEST(DaemonCommandLine, StateDirNamesWhereTheMemoriesAreKept) {
  struct Case {
    const char* name;
    std::vector<std::string_view> args;
    bool runs;
    std::optional<std::string> directory;
  };
  const Case cases[] = {
      {"none given", {}, true, std::nullopt},
      {"--state-dir DIR",
       {"--state-dir", "/var/lib/tivolan-scpid"},
       true,
       "/var/lib/tivolan-scpid"},
      {"--state-dir=DIR beside --serial",
       {"--serial", "A", "--state-dir=/tmp/x y"},
       true,
       "/tmp/x y"},
      {"--state-dir without a value", {"--state-dir"}, false, std::nullopt},
      {"--state-dir empty", {"--state-dir="}, false, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto parsed = parseDaemonCommandLine(c.args);
    ASSERT_EQ(parsed.options.has_value(), c.runs) << c.name;
    if (c.runs) {
      EXPECT_EQ(parsed.options->stateDirectory, c.directory) << c.name;
    } else {
      EXPECT_NE(parsed.error.find("--state-dir"), std::string::npos)
          << c.name << ": " << parsed.error;
    }
  }
  EXPECT_NE(parseDaemonCommandLine({"--help"}).output.find("--state-dir DIR"), std::string::npos);
}

TEST(DaemonCommandLine, TakesOneServiceActionWithTheOptionsItServesWith) {
  struct Case {
    const char* name;
    std::vector<std::string_view> args;
    bool runs;
    ServiceAction service;
  };
  const Case cases[] = {
      {"on the console by default", {"--simulate"}, true, ServiceAction::Console},
      {"--service", {"--service", "--listen", "0.0.0.0"}, true, ServiceAction::Run},
      {"--install-service with what it serves",
       {"--install-service", "--listen", "0.0.0.0:5025", "--no-vxi11"},
       true,
       ServiceAction::Install},
      {"--remove-service", {"--remove-service"}, true, ServiceAction::Remove},
      {"two actions", {"--install-service", "--remove-service"}, false, ServiceAction::Console},
      {"--service with a value", {"--service=yes"}, false, ServiceAction::Console},
  };
  for (const auto& c : cases) {
    const auto parsed = parseDaemonCommandLine(c.args);
    ASSERT_EQ(parsed.options.has_value(), c.runs) << c.name << ": " << parsed.error;
    if (c.runs) {
      EXPECT_EQ(parsed.options->service, c.service) << c.name;
    } else {
      EXPECT_NE(parsed.error.find("service"), std::string::npos) << c.name << ": " << parsed.error;
    }
  }
  const auto withOptions =
      parseDaemonCommandLine({"--install-service", "--listen", "0.0.0.0:6000", "--no-vxi11"});
  ASSERT_TRUE(withOptions.options);
  EXPECT_EQ(withOptions.options->listen.port, 6000);
  EXPECT_FALSE(withOptions.options->vxi11);
  const auto help = parseDaemonCommandLine({"--help"});
  for (const char* option : {"--service", "--install-service", "--remove-service", "ProgramData"}) {
    EXPECT_NE(help.output.find(option), std::string::npos) << option;
  }
}

}  // namespace

// tivolan-scpid's command line, through the programs' one parser (options/). Each option is
// declared once, in the table in DaemonCommandLine.cpp, which gives both the parser and the help.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scpid/ListenAddress.h"

inline constexpr std::string_view DaemonProgramName = "tivolan-scpid";

struct DaemonOptions {
  ListenAddress listen = loopbackAddress();
  bool mdns = false;
  bool simulate = false;  // serve the simulated generator (scpid/SimulatedGenerator.h)
};

struct ParsedDaemonCommandLine {
  std::optional<DaemonOptions> options;  // nothing: print `output` and end, or fail with `error`
  std::string output;                    // --help, --version
  std::string error;                     // a wrong command line, without the program's name
};

// The arguments without the program's name.
ParsedDaemonCommandLine parseDaemonCommandLine(const std::vector<std::string_view>& args);

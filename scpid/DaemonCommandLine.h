// tivolan-scpid's command line, through the programs' one parser (options/). Each option is
// declared once, in the table in DaemonCommandLine.cpp, which gives both the parser and the help.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scpid/ListenAddress.h"

inline constexpr std::string_view DaemonProgramName = "tivolan-scpid";

// What the program does with the service manager (ServiceHost.h); Console: none, it serves here.
enum class ServiceAction { Console, Run, Install, Remove };

struct DaemonOptions {
  ListenAddress listen = loopbackAddress();
  bool mdns = false;
  bool simulate = false;  // serve the simulated generator (scpid/SimulatedGenerator.h)
  // VXI-11 beside the raw socket (TCPIP::host::INSTR), on the --listen host.
  bool vxi11 = true;
  std::uint16_t vxi11Port = 0;  // the core channel's; 0: the system's choice, found by GETPORT
  // Serve only the generator with this USB serial number string; nothing: the last plugged in.
  std::optional<std::string> serialNumber;
  // Where *SAV's memories are kept; nothing: systemd's $STATE_DIRECTORY, else none (memories
  // last until the daemon stops).
  std::optional<std::string> stateDirectory;
  ServiceAction service = ServiceAction::Console;
};

struct ParsedDaemonCommandLine {
  std::optional<DaemonOptions> options;  // nothing: print `output` and end, or fail with `error`
  std::string output;                    // --help, --version
  std::string error;                     // a wrong command line, without the program's name
};

// The arguments without the program's name.
ParsedDaemonCommandLine parseDaemonCommandLine(const std::vector<std::string_view>& args);

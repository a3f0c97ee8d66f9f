#include "scpid/DaemonCommandLine.h"

#include <array>
#include <charconv>

#include "options/OptionParser.h"

namespace {

// Takes an option's value into the options.
using TakeOption = options::Taken (*)(DaemonOptions& options, std::string_view value);

struct DaemonOption : options::Option {
  TakeOption take;
};

options::Taken takeListen(DaemonOptions& options, std::string_view value) {
  const auto address = parseListenAddress(value);
  if (!address) {
    return base::fail("--listen takes ADDR[:PORT] (127.0.0.1, 0.0.0.0:5025, [::]:5025), not '" +
                      std::string(value) + "'");
  }
  options.listen = *address;
  return {};
}

options::Taken takeMdns(DaemonOptions& options, std::string_view) {
  options.mdns = true;
  return {};
}

options::Taken takeSimulate(DaemonOptions& options, std::string_view) {
  options.simulate = true;
  return {};
}

options::Taken takeVxi11(DaemonOptions& options, std::string_view) {
  options.vxi11 = true;
  return {};
}

options::Taken takeNoVxi11(DaemonOptions& options, std::string_view) {
  options.vxi11 = false;
  return {};
}

options::Taken takeVxi11Port(DaemonOptions& options, std::string_view value) {
  unsigned port = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), port);
  if (value.empty() || error != std::errc{} || end != value.data() + value.size() || port > 65535) {
    return base::fail("--vxi11-port takes a port number (0 to 65535), not '" + std::string(value) +
                      "'");
  }
  options.vxi11Port = static_cast<std::uint16_t>(port);
  return {};
}

options::Taken takeSerial(DaemonOptions& options, std::string_view value) {
  if (value.empty()) {
    return base::fail(std::string("--serial needs a serial number"));
  }
  options.serialNumber = std::string(value);
  return {};
}

options::Taken takeStateDir(DaemonOptions& options, std::string_view value) {
  if (value.empty()) {
    return base::fail(std::string("--state-dir needs a directory"));
  }
  options.stateDirectory = std::string(value);
  return {};
}

options::Taken takeService(DaemonOptions& options, ServiceAction action) {
  if (options.service != ServiceAction::Console) {
    return base::fail(
        std::string("--service, --install-service and --remove-service go one at a time"));
  }
  options.service = action;
  return {};
}

options::Taken takeRunAsService(DaemonOptions& options, std::string_view) {
  return takeService(options, ServiceAction::Run);
}

options::Taken takeInstallService(DaemonOptions& options, std::string_view) {
  return takeService(options, ServiceAction::Install);
}

options::Taken takeRemoveService(DaemonOptions& options, std::string_view) {
  return takeService(options, ServiceAction::Remove);
}

options::Taken takeNothing(DaemonOptions&, std::string_view) {
  return {};
}

// clang-format off
const std::array<DaemonOption, 13> Options{{
  {{"--listen", "ADDR[:PORT]",
    "listen on this address and port (default 127.0.0.1:5025, this machine\n"
    "only); raw SCPI has no authentication: anyone who reaches the port\n"
    "drives the generator"},
   &takeListen},
  {{"--mdns", {}, "advertise the service as _scpi-raw._tcp through Avahi (mDNS/DNS-SD)"},
   &takeMdns},
  {{"--simulate", {},
    "serve a simulated generator instead of the hardware (the demos' one), to\n"
    "write and try lab code without a generator"},
   &takeSimulate},
  {{"--vxi11", {},
    "serve VXI-11 too (VISA's TCPIP::host::INSTR; the default): the core\n"
    "channel on the --listen address, found through the port mapper on\n"
    "port 111 (the system's rpcbind, or the daemon's own where it may bind it)"},
   &takeVxi11},
  {{"--no-vxi11", {}, "serve raw SCPI only"}, &takeNoVxi11},
  {{"--vxi11-port", "PORT",
    "the VXI-11 core channel's port (default 0: any free port, which the\n"
    "port mapper gives to clients)"},
   &takeVxi11Port},
  {{"--serial", "SN",
    "serve only the generator with this USB serial number (as `tivolanctl\n"
    "list` shows it), waiting for it while it is not plugged in; the others\n"
    "are left closed, for another daemon (default: the last plugged in)"},
   &takeSerial},
  {{"--state-dir", "DIR",
    "keep the memories of *SAV in DIR, so they outlast a restart (default:\n"
    "systemd's $STATE_DIRECTORY; without either they last until the daemon stops)"},
   &takeStateDir},
  {{"--service", {},
    "(Windows) run as the service the Service Control Manager starts; the log\n"
    "goes to %ProgramData%\\Tivolan\\tivolan-scpid.log"},
   &takeRunAsService},
  {{"--install-service", {},
    "(Windows) install the service tivolan-scpid, started by hand (sc start\n"
    "tivolan-scpid), to serve with the other options given here"},
   &takeInstallService},
  {{"--remove-service", {}, "(Windows) stop and remove the service tivolan-scpid"},
   &takeRemoveService},
  {{"--help", {}, "show this help and exit"}, &takeNothing},
  {{"--version", {}, "show the version and exit"}, &takeNothing},
}};
// clang-format on

std::string helpText() {
  std::vector<const options::Option*> listed;
  for (const DaemonOption& option : Options) {
    listed.push_back(&option);
  }
  return "Usage: tivolan-scpid [OPTION]...\n"
         "Serves the Tivolan generator to SCPI clients (PyVISA, LabVIEW, lxi-tools) over raw TCP,\n"
         "one command line per newline, and over VXI-11.\n\n"
         "Options:\n" +
         options::optionLines(listed) +
         "\nExit status: 0 stopped by SIGTERM or SIGINT, 1 the port or Avahi refused, 2 a wrong "
         "command line.\n";
}

}  // namespace

ParsedDaemonCommandLine parseDaemonCommandLine(const std::vector<std::string_view>& args) {
  ParsedDaemonCommandLine parsed;
  DaemonOptions taken;
  bool help = false;
  bool version = false;
  const options::Handlers handlers{[](std::string_view name) -> const options::Option* {
                                     for (const DaemonOption& option : Options) {
                                       if (option.name == name) {
                                         return &option;
                                       }
                                     }
                                     return nullptr;
                                   },
                                   [&](const options::Option& option, std::string_view value) {
                                     help = help || option.name == "--help";
                                     version = version || option.name == "--version";
                                     return static_cast<const DaemonOption&>(option).take(taken,
                                                                                          value);
                                   },
                                   nullptr};
  if (const options::Taken walked = options::parseArguments(args, handlers); !walked) {
    parsed.error = walked.problem();
  } else if (help) {
    parsed.output = helpText();
  } else if (version) {
    parsed.output = options::versionText(DaemonProgramName);
  } else {
    parsed.options = taken;
  }
  return parsed;
}

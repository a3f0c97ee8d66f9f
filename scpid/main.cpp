// tivolan-scpid: the Tivolan generator as an SCPI instrument on the network, beside the panel.
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "device/hid/SystemDeviceChangeSource.h"
#include "device/hid/SystemHidBackend.h"
#include "device/hid/sim/SimulatedBackend.h"
#include "options/OptionParser.h"
#include "rpc/PortMapper.h"
#include "scpid/DaemonCommandLine.h"
#include "scpid/MdnsAdvertiser.h"
#include "scpid/ScpiDaemon.h"
#include "scpid/ServiceName.h"
#include "scpid/SimulatedGenerator.h"
#include "tivolan/Version.h"

namespace {

constexpr int ExitOk = 0;
constexpr int ExitFailure = 1;

void logLine(const std::string& line) {
  std::cerr << DaemonProgramName << ": " << line << std::endl;
}

std::string hostName() {
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  return host;
}

// --state-dir, else the first of the directories systemd's StateDirectory= gives.
std::optional<std::string> stateDirectoryOf(const DaemonOptions& options) {
  if (options.stateDirectory) {
    return options.stateDirectory;
  }
  const char* fromSystemd = std::getenv("STATE_DIRECTORY");
  if (fromSystemd == nullptr || *fromSystemd == '\0') {
    return std::nullopt;
  }
  const std::string_view directories(fromSystemd);
  return std::string(directories.substr(0, directories.find(':')));
}

int run(const DaemonOptions& options) {
  // A client that goes while its answer is sent must not end the daemon.
  std::signal(SIGPIPE, SIG_IGN);
  // SIGINT and SIGTERM end the loop, also while a handler waits for the generator.
  MainLoop loop(makeSystemWaiter(StopSignals::Catch));
  const scpi::Identity identity{"Quorvel", "Tivolan DDS Generator", "0",
                                std::string(TivolanVersion)};
  std::unique_ptr<hid::HidBackend> backend;
  std::unique_ptr<hid::DeviceChangeSource> changes;
  if (options.simulate) {
    auto simulated = std::make_unique<hid::SimulatedBackend>();
    simulated->plug(simulatedGeneratorProfile());
    changes = simulated->makeChangeSource();
    backend = std::move(simulated);
    logLine("--simulate: serving a simulated generator; nothing reaches any hardware");
  } else {
    backend = hid::makeSystemHidBackend();
    changes = hid::makeSystemDeviceChangeSource();
  }
  if (options.serialNumber) {
    logLine("--serial: serving only the generator with serial number " + *options.serialNumber);
  }
  ScpiDaemon daemon(loop, std::move(backend), std::move(changes), identity, logLine,
                    DefaultReportWait, GeneratorChoice{std::nullopt, options.serialNumber},
                    stateDirectoryOf(options));
  if (const auto listened = daemon.listen(options.listen); !listened) {
    logLine(listened.problem());
    return ExitFailure;
  }
  ListenAddress listening = options.listen;
  listening.port = daemon.port();
  logLine("listening on " + listenAddressText(listening));
  if (options.vxi11) {
    const Vxi11Settings vxi11{{options.listen.host, options.listen.ipv6, options.vxi11Port}};
    if (const auto served = daemon.serveVxi11(vxi11); !served) {
      logLine(served.problem());
      return ExitFailure;
    }
  }
  MdnsAdvertiser advertiser;
  if (options.mdns) {
    const auto scope = announceScopeFor(listening);
    if (!scope) {
      logLine("--mdns: " + scope.problem());
      return ExitFailure;
    }
    const AnnounceScope& where = *scope;
    // VXI-11 is announced where a client that finds it can go on: a port mapper on port 111,
    // the daemon's own or the system's, leads to the core channel.
    std::optional<std::uint16_t> portMapperPort;
    if (options.vxi11 && (daemon.vxi11().portMapperPort() == rpc::PortMapperPort ||
                          daemon.vxi11().registeredWithSystemPortMapper())) {
      portMapperPort = rpc::PortMapperPort;
    }
    if (const auto started =
            advertiser.start(announcedServiceName(hostName(), options.serialNumber), daemon.port(),
                             where, portMapperPort);
        !started) {
      logLine("--mdns: " + started.problem());
      return ExitFailure;
    }
    logLine("advertised as _scpi-raw._tcp " +
            (where.interfaceIndex ? "on " + where.interfaceName + " only, where " +
                                        listenAddressText(listening) + " can be reached"
                                  : std::string("on every network interface")));
    logLine(portMapperPort ? "advertised VXI-11 as _vxi-11._tcp too, at the port mapper's port 111"
                           : "VXI-11 not advertised: no port mapper on port 111 leads to it");
  }
  loop.run();
  logLine(std::string("stopping on ") + strsignal(loop.interruptedBy()));
  return ExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  const ParsedDaemonCommandLine parsed = parseDaemonCommandLine(args);
  if (!parsed.options) {
    return options::endWithoutRun(DaemonProgramName, parsed.output, parsed.error, std::cout,
                                  std::cerr);
  }
  try {
    return run(*parsed.options);
  } catch (const std::exception& error) {
    logLine(error.what());
    return ExitFailure;
  }
}

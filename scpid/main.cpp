// tivolan-scpid: the Tivolan generator as an SCPI instrument on the network, beside the panel.
#include <cstdlib>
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
#include "scpid/ServiceHost.h"
#include "scpid/ServiceName.h"
#include "scpid/SimulatedGenerator.h"
#include "scpid/os/Sockets.h"
#include "tivolan/Version.h"

namespace {

constexpr int ExitOk = 0;
constexpr int ExitFailure = 1;

void logLine(const std::string& line) {
  std::cerr << DaemonProgramName << ": " << line << std::endl;
}

// --state-dir, else the first of the directories systemd's StateDirectory= gives.
std::optional<std::string> stateDirectoryOf(const DaemonOptions& options) {
  if (options.stateDirectory) {
    return options.stateDirectory;
  }
  const char* fromSystemd = std::getenv("STATE_DIRECTORY");
  // A variable that is set but empty counts as not set, so the memories then stay in the process.
  if (fromSystemd == nullptr || *fromSystemd == '\0') {
    return std::nullopt;
  }
  const std::string_view directories(fromSystemd);
  // "/var/lib/a:/var/lib/b" gives "/var/lib/a". Without a colon find returns npos, and substr
  // takes the whole text.
  return std::string(directories.substr(0, directories.find(':')));
}

// Builds the daemon, serves until the loop ends and returns the exit status. Locals are destroyed
// in reverse order, and the code counts on it: the advertiser goes before the daemon it announces,
// and the daemon before the loop it refers to. Exceptions pass through to the caller's handler in
// main.
int run(const DaemonOptions& options, const DaemonHost& host) {
  // Stands first so that it is destroyed last, after everything below that uses sockets.
  const net::SocketLibrary sockets;
  // SIGINT and SIGTERM (the console's Ctrl-C and close on Windows) end the loop, also while a
  // handler waits for the generator; a service is stopped by its manager instead.
  MainLoop loop(makeSystemWaiter(host.signals));
  const scpi::Identity identity{"Quorvel", "Tivolan DDS Generator", "0",
                                std::string(TivolanVersion)};
  std::unique_ptr<hid::HidBackend> backend;
  std::unique_ptr<hid::DeviceChangeSource> changes;
  if (options.simulate) {
    auto simulated = std::make_unique<hid::SimulatedBackend>();
    simulated->plug(simulatedGeneratorProfile());
    // The change source comes from this same backend, and has to be made before the move, which
    // leaves simulated null.
    changes = simulated->makeChangeSource();
    backend = std::move(simulated);
    host.log("--simulate: serving a simulated generator; nothing reaches any hardware");
  } else {
    backend = hid::makeSystemHidBackend();
    changes = hid::makeSystemDeviceChangeSource();
  }
  if (options.serialNumber) {
    host.log("--serial: serving only the generator with serial number " + *options.serialNumber);
  }
  ScpiDaemon daemon(loop, std::move(backend), std::move(changes), identity, host.log,
                    DefaultReportWait, GeneratorChoice{std::nullopt, options.serialNumber},
                    stateDirectoryOf(options));
  if (const auto listened = daemon.listen(options.listen); !listened) {
    host.log(listened.problem());
    return ExitFailure;
  }
  ListenAddress listening = options.listen;
  // The port asked for may be 0, so the one really bound is read back; the log and the
  // announcement below both use it.
  listening.port = daemon.port();
  host.log("listening on " + listenAddressText(listening));
  if (options.vxi11) {
    const Vxi11Settings vxi11{{options.listen.host, options.listen.ipv6, options.vxi11Port}};
    if (const auto served = daemon.serveVxi11(vxi11); !served) {
      host.log(served.problem());
      return ExitFailure;
    }
  }
  MdnsAdvertiser advertiser;
  // Empty stands for two cases, mDNS not asked for and mDNS available, which is why options.mdns
  // is tested again below. A system without mDNS support is only logged, while a failure to find
  // the scope or to start the announcement ends the daemon.
  const std::optional<std::string> mdnsMissing =
      options.mdns ? MdnsAdvertiser::missingOnThisSystem() : std::nullopt;
  if (mdnsMissing) {
    host.log("--mdns: " + *mdnsMissing + "; serving without an announcement");
  } else if (options.mdns) {
    const auto scope = announceScopeFor(listening);
    if (!scope) {
      host.log("--mdns: " + scope.problem());
      return ExitFailure;
    }
    const AnnounceScope& where = *scope;
    // VXI-11 is announced where a client that finds it can go on: a port mapper on port 111,
    // the daemon's own or the system's, leads to the core channel.
    std::optional<std::uint16_t> portMapperPort;
    // The daemon's own port mapper reports 0 when it serves none, and may sit on a port other than
    // 111; in both cases VXI-11 stays unannounced unless the system's port mapper holds the
    // registration.
    if (options.vxi11 && (daemon.vxi11().portMapperPort() == rpc::PortMapperPort ||
                          daemon.vxi11().registeredWithSystemPortMapper())) {
      portMapperPort = rpc::PortMapperPort;
    }
    if (const auto started =
            advertiser.start(announcedServiceName(net::localHostName(), options.serialNumber),
                             daemon.port(), where, portMapperPort);
        !started) {
      host.log("--mdns: " + started.problem());
      return ExitFailure;
    }
    host.log("advertised as _scpi-raw._tcp " +
             (where.interfaceIndex ? "on " + where.interfaceName + " only, where " +
                                         listenAddressText(listening) + " can be reached"
                                   : std::string("on every network interface")));
    host.log(portMapperPort ? "advertised VXI-11 as _vxi-11._tcp too, at the port mapper's port 111"
                            : "VXI-11 not advertised: no port mapper on port 111 leads to it");
  }
  if (host.loopServing) {
    // Lends the host the loop while it runs, so that it can reach it from outside. The nullptr
    // after the run takes it back, because loop is a local of this function and the host must not
    // keep its address.
    host.loopServing(&loop);
  }
  loop.run();
  if (host.loopServing) {
    host.loopServing(nullptr);
  }
  // The loop remembers whether a signal ended it; otherwise the stop is put down to the service
  // manager.
  host.log(loop.interrupted() ? "stopping on " + stopSignalName(loop.interruptedBy())
                              : std::string("stopping: the service manager asked"));
  return ExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  const ParsedDaemonCommandLine parsed = parseDaemonCommandLine(args);
  // No options means there is nothing to serve: the parser's output and error texts are printed
  // and the exit status comes from endWithoutRun.
  if (!parsed.options) {
    return options::endWithoutRun(DaemonProgramName, parsed.output, parsed.error, std::cout,
                                  std::cerr);
  }
  const DaemonOptions& options = *parsed.options;
  // One body for the console and the service; only the host passed in differs. An exception from
  // run is written to that host's log and becomes an exit status here, so it does not travel into
  // the code that called serve.
  const auto serve = [&options](const DaemonHost& host) {
    try {
      return run(options, host);
    } catch (const std::exception& error) {
      host.log(error.what());
      return ExitFailure;
    }
  };
  // Without a service manager every service option is a usage error. runAsService is called here
  // only for the text of its problem, not to serve.
  if (options.service != ServiceAction::Console && !systemHasServiceManager()) {
    std::cerr << DaemonProgramName << ": " << runAsService(serve).problem() << '\n';
    return options::ExitUsage;
  }
  switch (options.service) {
    case ServiceAction::Console:
      // On the console the log goes to standard error, signals end the loop, and no one needs to
      // be told about the loop, hence the null callback.
      return serve(DaemonHost{logLine, StopSignals::Catch, nullptr});
    case ServiceAction::Run: {
      // Two outcomes are kept apart: a problem when the program could not run as a service, else
      // the exit status that serve returned, which is passed on.
      const auto served = runAsService(serve);
      if (!served) {
        logLine(served.problem());
        return ExitFailure;
      }
      return *served;
    }
    case ServiceAction::Install: {
      // The service serves with the options given beside --install-service.
      std::vector<std::string> serviceArguments;
      for (const std::string_view arg : args) {
        // "--install-service --simulate" leaves "--simulate". Were the install option kept, the
        // service's own command line would ask for an installation again.
        if (arg != "--install-service") {
          serviceArguments.emplace_back(arg);
        }
      }
      const auto installed = installService(serviceArguments);
      if (!installed) {
        logLine(installed.problem());
        return ExitFailure;
      }
      logLine("installed the service " + std::string(DaemonServiceName) +
              ", started by hand: sc start " + std::string(DaemonServiceName) +
              "; its log: " + serviceLogPath());
      return ExitOk;
    }
    case ServiceAction::Remove: {
      const auto removed = removeService();
      if (!removed) {
        logLine(removed.problem());
        return ExitFailure;
      }
      logLine("removed the service " + std::string(DaemonServiceName));
      return ExitOk;
    }
  }
  // Each case above returns, so this is reached only by a value outside the named actions, and
  // counts as a failure.
  return ExitFailure;
}

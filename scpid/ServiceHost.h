// tivolan-scpid under the system's service manager, where there is one the program itself speaks
// to: Windows' Service Control Manager (windows/ServiceHost.cpp). Elsewhere (NoServiceHost.cpp)
// the service manager starts the program as any other (systemd's tivolan-scpid.service) and these
// are refused. The one way to fail: a Result whose problem is the text the user reads.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Result.h"
#include "loop/MainLoop.h"

inline constexpr std::string_view DaemonServiceName = "tivolan-scpid";

// What the program gives the daemon it runs: where the log goes, whether the loop takes the stop
// signals (a console's Ctrl-C; never a service's, which a user's logoff would end), and who is told
// of the loop once it serves (then null once it has stopped), to stop it from another thread.
struct DaemonHost {
  std::function<void(const std::string&)> log;
  StopSignals signals = StopSignals::Catch;
  std::function<void(MainLoop*)> loopServing;
};
// Runs the daemon over the host; its exit status.
using ServeDaemon = std::function<int(const DaemonHost&)>;

// Whether this system's service manager is spoken to by --service and its kin.
bool systemHasServiceManager();

// Runs serve as the service the service manager starts: told running once the loop serves,
// stopped when serve returns; a stop or the system's shutdown ends the loop. The log goes to the
// file logFilePath() names. The exit status, or the problem (not started by the service manager).
base::Result<int, std::string> runAsService(const ServeDaemon& serve);
// Where the service's log goes.
std::string serviceLogPath();

// Installs the service, started by hand, to run this program with --service and arguments.
base::Result<void, std::string> installService(const std::vector<std::string>& arguments);
// Stops the service if it runs, and removes it.
base::Result<void, std::string> removeService();

// Systems whose service manager starts the daemon as any other program (systemd runs
// packaging/tivolan-scpid.service): nothing to speak to.
#include "scpid/ServiceHost.h"

namespace {

std::string refusal() {
  return "this system's service manager starts tivolan-scpid as it is (systemd: "
         "tivolan-scpid.service); --service, --install-service and --remove-service are for "
         "Windows";
}

}  // namespace

bool systemHasServiceManager() {
  return false;
}

base::Result<int, std::string> runAsService(const ServeDaemon&) {
  return base::fail(refusal());
}

std::string serviceLogPath() {
  return {};
}

base::Result<void, std::string> installService(const std::vector<std::string>&) {
  return base::fail(refusal());
}

base::Result<void, std::string> removeService() {
  return base::fail(refusal());
}

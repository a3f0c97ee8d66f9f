// Windows has no rpcbind: port 111 is free for the daemon's own port mapper, which answers
// GETPORT itself. Nothing is registered anywhere.
#include "scpid/SystemPortMapper.h"

namespace {

base::Result<void, std::string> none() {
  return base::fail(std::string("this system has no port mapper of its own"));
}

}  // namespace

base::Result<void, std::string> pingSystemPortMapper(const ListenAddress&) {
  return none();
}

base::Result<void, std::string> setSystemPortMapping(const ListenAddress&, const rpc::Mapping&) {
  return none();
}

base::Result<void, std::string> unsetSystemPortMapping(const ListenAddress&, std::uint32_t,
                                                       std::uint32_t) {
  return none();
}

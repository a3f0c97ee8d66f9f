#include "scpid/RpcSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Connections the system completes before the daemon takes them.
constexpr int ListenBacklog = SOMAXCONN;

}  // namespace

base::Result<BoundSocket, std::string> bindRpcSocket(const ListenAddress& address, int type) {
  const SocketAddress bound = socketAddressOf(address);
  const char* kind = type == SOCK_STREAM ? "TCP" : "UDP";
  const int fd = ::socket(bound.family(), type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    return base::fail(std::string("cannot make a ") + kind + " socket: " + std::strerror(errno));
  }
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (::bind(fd, bound.get(), bound.length) != 0 ||
      (type == SOCK_STREAM && ::listen(fd, ListenBacklog) != 0)) {
    const std::string reason = std::strerror(errno);
    ::close(fd);
    return base::fail(std::string("cannot bind ") + kind + " " + listenAddressText(address) + ": " +
                      reason);
  }
  return BoundSocket{fd, boundPort(fd)};
}

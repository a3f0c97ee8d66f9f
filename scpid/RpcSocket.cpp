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
  sockaddr_storage storage{};
  socklen_t length = 0;
  if (address.ipv6) {
    auto& v6 = reinterpret_cast<sockaddr_in6&>(storage);
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(address.port);
    inet_pton(AF_INET6, address.host.c_str(), &v6.sin6_addr);
    length = sizeof v6;
  } else {
    auto& v4 = reinterpret_cast<sockaddr_in&>(storage);
    v4.sin_family = AF_INET;
    v4.sin_port = htons(address.port);
    inet_pton(AF_INET, address.host.c_str(), &v4.sin_addr);
    length = sizeof v4;
  }
  const char* kind = type == SOCK_STREAM ? "TCP" : "UDP";
  const int fd = ::socket(storage.ss_family, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    return base::fail(std::string("cannot make a ") + kind + " socket: " + std::strerror(errno));
  }
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&storage), length) != 0 ||
      (type == SOCK_STREAM && ::listen(fd, ListenBacklog) != 0)) {
    const std::string reason = std::strerror(errno);
    ::close(fd);
    return base::fail(std::string("cannot bind ") + kind + " " + listenAddressText(address) + ": " +
                      reason);
  }
  socklen_t boundLength = sizeof storage;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&storage), &boundLength);
  const std::uint16_t port =
      ntohs(storage.ss_family == AF_INET6 ? reinterpret_cast<const sockaddr_in6&>(storage).sin6_port
                                          : reinterpret_cast<const sockaddr_in&>(storage).sin_port);
  return BoundSocket{fd, port};
}

std::string socketPeerText(const sockaddr_storage& peer) {
  char host[INET6_ADDRSTRLEN] = "?";
  if (peer.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(peer);
    inet_ntop(AF_INET, &v4.sin_addr, host, sizeof host);
    return std::string(host) + ":" + std::to_string(ntohs(v4.sin_port));
  }
  const auto& v6 = reinterpret_cast<const sockaddr_in6&>(peer);
  inet_ntop(AF_INET6, &v6.sin6_addr, host, sizeof host);
  return std::string("[").append(host).append("]:") + std::to_string(ntohs(v6.sin6_port));
}

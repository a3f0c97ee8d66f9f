/*
 * Converts between the daemon's listen addresses and the socket library's structures for IPv4 and
 * IPv6, swapping ports between host and network byte order on the way.
 */
#include "scpid/SocketAddress.h"

SocketAddress socketAddressOf(const ListenAddress& address) {
  SocketAddress result;
  if (address.ipv6) {
    auto& v6 = reinterpret_cast<sockaddr_in6&>(result.storage);
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(address.port);
    inet_pton(AF_INET6, address.host.c_str(), &v6.sin6_addr);
    // The length is that of the family's own structure, not of the larger storage around it.
    result.length = sizeof v6;
  } else {
    auto& v4 = reinterpret_cast<sockaddr_in&>(result.storage);
    v4.sin_family = AF_INET;
    v4.sin_port = htons(address.port);
    inet_pton(AF_INET, address.host.c_str(), &v4.sin_addr);
    result.length = sizeof v4;
  }
  return result;
}

std::uint16_t boundPort(int fd) {
  // Asked of the socket itself, so a port the system picked is found too.
  const sockaddr_storage storage = net::localAddress(fd);
  return ntohs(storage.ss_family == AF_INET6
                   ? reinterpret_cast<const sockaddr_in6&>(storage).sin6_port
                   : reinterpret_cast<const sockaddr_in&>(storage).sin_port);
}

std::string socketPeerText(const sockaddr_storage& peer) {
  char host[INET6_ADDRSTRLEN] = "?";
  if (peer.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(peer);
    inet_ntop(AF_INET, &v4.sin_addr, host, sizeof host);
    return std::string(host) + ":" + std::to_string(ntohs(v4.sin_port));
  }
  // Any family other than AF_INET is read as IPv6. The brackets keep the port apart from the
  // address's own colons, as in [::1]:5025.
  const auto& v6 = reinterpret_cast<const sockaddr_in6&>(peer);
  inet_ntop(AF_INET6, &v6.sin6_addr, host, sizeof host);
  // Built by appending: GCC 12 warns (-Wrestrict, falsely) on '"[" + host' at -O3.
  return std::string("[").append(host).append("]:") + std::to_string(ntohs(v6.sin6_port));
}

// The daemon's addresses as the socket calls take and give them: a ListenAddress as a sockaddr,
// the port a bound socket holds (the system's choice for port 0), and a peer as the log writes it.
#pragma once

#include <cstdint>
#include <string>

#include "scpid/ListenAddress.h"
#include "scpid/os/Sockets.h"

struct SocketAddress {
  sockaddr_storage storage{};
  socklen_t length = 0;

  const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&storage); }
  int family() const { return storage.ss_family; }
};

SocketAddress socketAddressOf(const ListenAddress& address);

// The port fd is bound to.
std::uint16_t boundPort(int fd);

// "127.0.0.1:40001", "[::1]:40001".
std::string socketPeerText(const sockaddr_storage& peer);

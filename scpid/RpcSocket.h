// The sockets of the daemon's RPC services (VXI-11 and the port mapper): a bound socket for an
// address (a listening TCP one or a UDP one) and the port the system chose.
// Non-blocking, closed on exec.
#pragma once

#include <cstdint>
#include <string>

#include "base/Result.h"
#include "scpid/ListenAddress.h"
#include "scpid/SocketAddress.h"

struct BoundSocket {
  int fd = -1;
  std::uint16_t port = 0;
};

// type is SOCK_STREAM (then listening) or SOCK_DGRAM. The problem names the address and why.
base::Result<BoundSocket, std::string> bindRpcSocket(const ListenAddress& address, int type);

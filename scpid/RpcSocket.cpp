/*
 * Makes a socket for an address, binds it and, for TCP, starts listening, closing it again if a
 * step fails.
 */
#include "scpid/RpcSocket.h"

#include "scpid/os/Sockets.h"

base::Result<BoundSocket, std::string> bindRpcSocket(const ListenAddress& address, int type) {
  const SocketAddress bound = socketAddressOf(address);
  const char* kind = type == SOCK_STREAM ? "TCP" : "UDP";
  const int fd = net::openSocket(bound.family(), type);
  if (fd < 0) {
    return base::fail(std::string("cannot make a ") + kind +
                      " socket: " + net::lastSocketErrorText());
  }
  net::holdPortForListening(fd);
  if (!net::bindSocket(fd, bound.get(), bound.length) ||
      (type == SOCK_STREAM && !net::startListening(fd))) {
    // Read before the socket is closed, as closing may overwrite the last error.
    const std::string reason = net::lastSocketErrorText();
    net::closeSocket(fd);
    return base::fail(std::string("cannot bind ") + kind + " " + listenAddressText(address) + ": " +
                      reason);
  }
  // The port is read back from the socket, because an address with port 0 leaves the choice to the
  // system.
  return BoundSocket{fd, boundPort(fd)};
}

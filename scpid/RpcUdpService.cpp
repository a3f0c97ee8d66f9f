/*
 * Binds one datagram socket, watches it for reading, and at each wake-up hands the waiting
 * datagrams to the serve callback one by one, sending back the reply it gives, if any.
 */
#include "scpid/RpcUdpService.h"

#include <array>

#include "scpid/RpcSocket.h"
#include "scpid/os/Sockets.h"

namespace {

// RFC 1833's calls are a few dozen bytes; the largest datagram is taken whole all the same.
constexpr std::size_t MaxDatagramBytes = 65536;
constexpr int DatagramsPerTurn = 64;

}  // namespace

RpcUdpService::~RpcUdpService() {
  if (fd_ >= 0) {
    loop_.unwatch(fd_);
    net::closeSocket(fd_);
  }
}

base::Result<void, std::string> RpcUdpService::listen(const ListenAddress& address) {
  auto bound = bindRpcSocket(address, SOCK_DGRAM);
  if (!bound) {
    return base::fail(bound.problem());
  }
  fd_ = bound->fd;
  port_ = bound->port;
  loop_.watch(fd_, ReadyToRead, [this](short) { serveDatagrams(); });
  return {};
}

void RpcUdpService::serveDatagrams() {
  std::array<std::uint8_t, MaxDatagramBytes> buffer;
  // What is left past the bound keeps the socket readable, so a burst of 100 is served as 64 now
  // and 36 at the next wake-up. An empty socket ends the turn early.
  for (int served = 0; served < DatagramsPerTurn; ++served) {
    sockaddr_storage peer{};
    socklen_t length = 0;
    const net::Transfer got = net::receiveDatagram(fd_, buffer.data(), buffer.size(), peer, length);
    if (got.outcome != net::Transfer::Outcome::Moved) {
      return;
    }
    const rpc::Served reply =
        serve_(std::span(buffer.data(), got.bytes), rpc::CallContext{0, false});
    if (reply.reply) {
      net::sendDatagram(fd_, reply.reply->data(), reply.reply->size(), peer, length);
    }
  }
}

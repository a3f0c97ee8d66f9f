#include "scpid/RpcUdpService.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>

#include "scpid/RpcSocket.h"

namespace {

// RFC 1833's calls are a few dozen bytes; the largest datagram is taken whole all the same.
constexpr std::size_t MaxDatagramBytes = 65536;
constexpr int DatagramsPerTurn = 64;

}  // namespace

RpcUdpService::~RpcUdpService() {
  if (fd_ >= 0) {
    loop_.unwatch(fd_);
    ::close(fd_);
  }
}

base::Result<void, std::string> RpcUdpService::listen(const ListenAddress& address) {
  auto bound = bindRpcSocket(address, SOCK_DGRAM);
  if (!bound) {
    return base::fail(bound.problem());
  }
  fd_ = bound->fd;
  port_ = bound->port;
  loop_.watch(fd_, POLLIN, [this](short) { serveDatagrams(); });
  return {};
}

void RpcUdpService::serveDatagrams() {
  std::array<std::uint8_t, MaxDatagramBytes> buffer;
  for (int served = 0; served < DatagramsPerTurn; ++served) {
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    const ssize_t got = ::recvfrom(fd_, buffer.data(), buffer.size(), MSG_DONTWAIT,
                                   reinterpret_cast<sockaddr*>(&peer), &length);
    if (got < 0) {
      return;
    }
    const rpc::Served reply =
        serve_(std::span(buffer.data(), static_cast<std::size_t>(got)), rpc::CallContext{0, false});
    if (reply.reply) {
      ::sendto(fd_, reply.reply->data(), reply.reply->size(), MSG_DONTWAIT | MSG_NOSIGNAL,
               reinterpret_cast<const sockaddr*>(&peer), length);
    }
  }
}

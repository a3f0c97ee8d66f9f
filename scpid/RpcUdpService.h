// ONC RPC over UDP on the daemon's loop, for the port mapper: each datagram one call, its reply
// sent back to the sender. A turn serves at most a bound of datagrams, so a flood leaves the
// loop's other descriptors served. Calls over UDP are never deferred.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "base/Result.h"
#include "loop/MainLoop.h"
#include "rpc/RpcServe.h"
#include "scpid/ListenAddress.h"

class RpcUdpService {
 public:
  using Serve =
      std::function<rpc::Served(std::span<const std::uint8_t> message, const rpc::CallContext&)>;

  RpcUdpService(MainLoop& loop, Serve serve) : loop_(loop), serve_(std::move(serve)) {}
  ~RpcUdpService();
  RpcUdpService(const RpcUdpService&) = delete;
  RpcUdpService& operator=(const RpcUdpService&) = delete;

  base::Result<void, std::string> listen(const ListenAddress& address);
  std::uint16_t port() const { return port_; }

 private:
  void serveDatagrams();

  MainLoop& loop_;
  Serve serve_;
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

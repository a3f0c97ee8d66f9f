// VXI-11 (VISA's TCPIP::host::INSTR) beside the raw socket, on the daemon's loop: the core
// channel and the abort channel, each a TCP service of its own, over the links of the one
// instrument (vxi11::Vxi11Device), whose lines run on the daemon's one executor, so a link shares
// the SCPI tree and the error queue with the raw socket's clients. Clients find the core channel
// through the port mapper: the system's own when one answers on the loopback address (the core
// channel is registered with it, and unregistered when the daemon ends), else this daemon's, on
// TCP and UDP. Without either (port 111 needs root or CAP_NET_BIND_SERVICE) the log says so once
// and VXI-11 is served all the same, to clients told the core channel's port.
//
// A line held on the daemon's executor (a *OPC? while a sweep runs) holds its link's answer
// (vxi11::Vxi11Device): the read that asks for it waits, its RPC reply deferred, while the loop
// serves everything else; resumeHeld() goes on with it and answers the read.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/Result.h"
#include "loop/MainLoop.h"
#include "rpc/PortMapper.h"
#include "scpi/Executor.h"
#include "scpid/ListenAddress.h"
#include "scpid/RpcTcpService.h"
#include "scpid/RpcUdpService.h"
#include "vxi11/Vxi11Device.h"

struct Vxi11Settings {
  // The core channel's address: the daemon's --listen host, the port --vxi11-port gives (0: the
  // system's choice). The abort channel takes any port on the same host.
  ListenAddress core;
  // The port mapper's port: 111, or 0 (any) for tests that cannot bind 111.
  std::uint16_t portMapperPort = rpc::PortMapperPort;
  // Where a system port mapper is asked for first; nothing: serve our own at once (the tests,
  // which must not meet the machine's rpcbind).
  std::optional<ListenAddress> systemPortMapper =
      ListenAddress{"127.0.0.1", false, rpc::PortMapperPort};
};

class Vxi11Server {
 public:
  // Runs a line that may be held. Without it a line runs whole (Executor::executeLine).
  using LineRunner = std::function<vxi11::LineAnswer(std::string_view line)>;

  Vxi11Server(MainLoop& loop, scpi::Executor& executor, std::function<void(const std::string&)> log,
              LineRunner lines = {});
  // Unregisters the core channel from a system port mapper it was registered with.
  ~Vxi11Server();
  Vxi11Server(const Vxi11Server&) = delete;
  Vxi11Server& operator=(const Vxi11Server&) = delete;

  // Fails only when the core or the abort channel cannot listen; the port mapper's fate is logged.
  base::Result<void, std::string> start(const Vxi11Settings& settings);

  std::uint16_t corePort() const { return core_ ? core_->port() : 0; }
  // This daemon's own port mapper's port; 0 when it serves none.
  std::uint16_t portMapperPort() const { return mapperTcp_ ? mapperTcp_->port() : 0; }
  bool registeredWithSystemPortMapper() const { return registered_.has_value(); }
  std::size_t linkCount() const { return device_ ? device_->linkCount() : 0; }
  std::size_t connectionCount() const { return core_ ? core_->connectionCount() : 0; }
  // The executor may have moved on: the held lines go on, and the reads that wait for them are
  // served again.
  void resumeHeld();

 private:
  class ExecutorInstrument;
  rpc::Served serveCore(std::span<const std::uint8_t> record, const rpc::CallContext& context);
  void retryWhenLockReleased();
  void retryCoreSoon();
  void startPortMapper(const Vxi11Settings& settings);

  MainLoop& loop_;
  scpi::Executor& executor_;
  std::function<void(const std::string&)> log_;
  LineRunner lines_;
  std::unique_ptr<ExecutorInstrument> instrument_;
  std::unique_ptr<vxi11::Vxi11Device> device_;
  std::unique_ptr<RpcTcpService> core_;
  std::unique_ptr<RpcTcpService> abort_;
  std::unique_ptr<rpc::PortMapper> mapper_;
  std::unique_ptr<RpcTcpService> mapperTcp_;
  std::unique_ptr<RpcUdpService> mapperUdp_;
  std::optional<ListenAddress> registered_;  // the system port mapper holding our mapping
  std::uint64_t lockReleasesSeen_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

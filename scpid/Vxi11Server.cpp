/*
 * Wires the VXI-11 device to the daemon's loop and executor. Starting goes in a fixed order: the
 * abort channel listens first because the device is given its port, then come the device, the core
 * channel, and last the port mapper, which needs the core channel's port. A core call that cannot
 * be answered yet stays deferred in the core service; an abort call, a released lock or a resumed
 * line has the deferred calls served again. Trouble with a port mapper is logged and does not fail
 * the start.
 */
#include "scpid/Vxi11Server.h"

#include <charconv>
#include <utility>

#include "scpid/SystemPortMapper.h"
#include "vxi11/MessageInstrument.h"

namespace {

// A VXI-11 record holds one write of at most maxRecvSize bytes and its header.
constexpr std::size_t CoreRecordSlackBytes = 1024;

}  // namespace

// The daemon's one executor as VXI-11's instrument.
class Vxi11Server::ExecutorInstrument final : public vxi11::MessageInstrument {
 public:
  ExecutorInstrument(scpi::Executor& executor, const LineRunner& lines)
      : executor_(executor), lines_(lines) {}

  std::optional<std::string> runLine(std::string_view line) override {
    return executor_.executeLine(line);
  }
  vxi11::LineAnswer startLine(std::string_view line) override {
    // Without a runner the line runs to its end here, so its answer is already final when it is
    // returned.
    if (!lines_) {
      return {runLine(line), {}};
    }
    return lines_(line);
  }
  void messageDropped() override { executor_.lineDropped(); }
  // *STB? as a raw-socket client reads it: the executor keeps the status byte to itself.
  std::uint8_t statusByte() override {
    const std::optional<std::string> answer = executor_.executeLine("*STB?");
    // from_chars leaves value alone when it finds no number, so a missing or unreadable answer
    // gives 0; the answer "36" gives 36.
    unsigned value = 0;
    if (answer) {
      std::from_chars(answer->data(), answer->data() + answer->size(), value);
    }
    return static_cast<std::uint8_t>(value);
  }

 private:
  scpi::Executor& executor_;
  // Refers to the server's own lines_, which is declared before instrument_ and therefore
  // destroyed after it.
  const LineRunner& lines_;
};

Vxi11Server::Vxi11Server(MainLoop& loop, scpi::Executor& executor,
                         std::function<void(const std::string&)> log, LineRunner lines)
    : loop_(loop), executor_(executor), log_(std::move(log)), lines_(std::move(lines)) {}

Vxi11Server::~Vxi11Server() {
  // registered_ is set only after a successful SET, so a daemon that did not register leaves the
  // system's table alone. The call blocks, but no longer than the port mapper's time-out.
  if (registered_) {
    if (const auto unset =
            unsetSystemPortMapping(*registered_, vxi11::CoreProgram, vxi11::ChannelVersion);
        !unset) {
      log_("VXI-11: " + unset.problem());
    }
  }
}

base::Result<void, std::string> Vxi11Server::start(const Vxi11Settings& settings) {
  const vxi11::Limits limits;
  RpcTcpService::Limits abortLimits;
  abortLimits.recordBytes = 1024;
  // device_ does not exist yet at this point. The handler looks it up when a call arrives, and
  // calls arrive through the loop, after the device has been made below.
  abort_ = std::make_unique<RpcTcpService>(
      loop_, "VXI-11 abort channel", abortLimits,
      RpcTcpService::Handlers{
          [this](std::span<const std::uint8_t> record, const rpc::CallContext& context) {
            rpc::Program* programs[] = {&device_->abortChannel()};
            rpc::Served served = rpc::serveCall(record, programs, context);
            // A read an abort ended is answered when it is served again, at the loop's next turn.
            retryCoreSoon();
            return served;
          },
          nullptr, log_});
  ListenAddress abortAddress = settings.core;
  // Port 0 lets the system choose, so the real port is known only after listen; the device must be
  // made after that to be given abort_->port().
  abortAddress.port = 0;
  if (auto listened = abort_->listen(abortAddress); !listened) {
    return base::fail("VXI-11 abort channel: " + listened.problem());
  }
  instrument_ = std::make_unique<ExecutorInstrument>(executor_, lines_);
  device_ = std::make_unique<vxi11::Vxi11Device>(*instrument_, limits, abort_->port());

  RpcTcpService::Limits coreLimits;
  coreLimits.recordBytes = limits.messageBytes + CoreRecordSlackBytes;
  core_ = std::make_unique<RpcTcpService>(
      loop_, "VXI-11 core channel", coreLimits,
      RpcTcpService::Handlers{
          [this](std::span<const std::uint8_t> record, const rpc::CallContext& context) {
            return serveCore(record, context);
          },
          [this](rpc::CallerId caller) {
            // A caller that leaves may give up locks that other links' calls wait for, so the
            // release count is looked at here just as after a call.
            device_->callerGone(caller);
            retryWhenLockReleased();
          },
          log_});
  if (auto listened = core_->listen(settings.core); !listened) {
    return base::fail("VXI-11 core channel: " + listened.problem());
  }
  ListenAddress shown = settings.core;
  shown.port = core_->port();
  log_("VXI-11 core channel on " + listenAddressText(shown));
  startPortMapper(settings);
  return {};
}

rpc::Served Vxi11Server::serveCore(std::span<const std::uint8_t> record,
                                   const rpc::CallContext& context) {
  rpc::Program* programs[] = {&device_->coreChannel()};
  rpc::Served served = rpc::serveCall(record, programs, context);
  retryWhenLockReleased();
  return served;
}

void Vxi11Server::retryWhenLockReleased() {
  // The device counts lock releases and this compares the count with the last one seen. With 3
  // seen and 5 now, one retry serves for both releases and 5 is remembered; an unchanged count
  // costs nothing.
  if (device_->lockReleases() == lockReleasesSeen_) {
    return;
  }
  lockReleasesSeen_ = device_->lockReleases();
  retryCoreSoon();
}

void Vxi11Server::retryCoreSoon() {
  // Not from inside a call: the retried calls are served at the loop's next turn.
  loop_.soon([this, alive = std::weak_ptr<bool>(alive_)] {
    // The server may be gone by the time the loop runs this. alive_ dies with it, so lock() gives
    // null and core_ is not touched; the test must therefore come first.
    if (alive.lock() && core_) {
      core_->retryDeferred();
    }
  });
}

void Vxi11Server::resumeHeld() {
  // device_ is null until start() has made it, so calling this earlier does nothing.
  if (!device_ || device_->heldLineCount() == 0) {
    return;
  }
  // The held lines go on first, so that an answer they produce is there when the deferred reads
  // are served again.
  device_->resumeHeld();
  if (core_) {
    core_->retryDeferred();
  }
}

void Vxi11Server::startPortMapper(const Vxi11Settings& settings) {
  const std::uint32_t corePort = core_->port();
  // A system port mapper that does not answer the ping leads on to the daemon's own below. One
  // that answers but refuses the mapping does not: the daemon logs it and starts no second mapper.
  if (settings.systemPortMapper && pingSystemPortMapper(*settings.systemPortMapper)) {
    const ListenAddress& system = *settings.systemPortMapper;
    const auto set = setSystemPortMapping(
        system,
        rpc::Mapping{vxi11::CoreProgram, vxi11::ChannelVersion, rpc::IpProtocolTcp, corePort});
    if (!set) {
      log_("VXI-11: the system's port mapper on " + listenAddressText(system) +
           " refused the core channel (" + set.problem() + "); VISA clients cannot find it");
      return;
    }
    registered_ = system;
    log_("VXI-11 core channel registered with the system's port mapper on " +
         listenAddressText(system));
    return;
  }
  ListenAddress mapperAddress = settings.core;
  mapperAddress.port = settings.portMapperPort;
  mapperTcp_ = std::make_unique<RpcTcpService>(
      loop_, "port mapper", RpcTcpService::Limits{8, 1024, 64 * 1024},
      RpcTcpService::Handlers{
          [this](std::span<const std::uint8_t> record, const rpc::CallContext& context) {
            rpc::Program* programs[] = {mapper_.get()};
            return rpc::serveCall(record, programs, context);
          },
          nullptr, log_});
  if (auto listened = mapperTcp_->listen(mapperAddress); !listened) {
    log_("VXI-11: no port mapper (" + listened.problem() +
         "): VISA clients cannot find the core channel; serving it all the same");
    mapperTcp_.reset();
    return;
  }
  // The UDP service must share the TCP port. If port 0 was asked for and TCP got 40111, UDP is
  // asked for 40111 too, not for another port of the system's choice.
  mapperAddress.port = mapperTcp_->port();
  mapperUdp_ = std::make_unique<RpcUdpService>(
      loop_, [this](std::span<const std::uint8_t> message, const rpc::CallContext& context) {
        rpc::Program* programs[] = {mapper_.get()};
        return rpc::serveCall(message, programs, context);
      });
  const bool udp = static_cast<bool>(mapperUdp_->listen(mapperAddress));
  if (!udp) {
    log_("VXI-11: the port mapper answers on TCP only: UDP port " +
         std::to_string(mapperAddress.port) + " is taken");
    mapperUdp_.reset();
  }
  // Lists only what is really served: two mappings, or three when the UDP port could be had.
  std::vector<rpc::Mapping> mappings{
      {vxi11::CoreProgram, vxi11::ChannelVersion, rpc::IpProtocolTcp, corePort},
      {rpc::PortMapperProgram, rpc::PortMapperVersion, rpc::IpProtocolTcp, mapperAddress.port},
  };
  if (udp) {
    mappings.push_back(
        {rpc::PortMapperProgram, rpc::PortMapperVersion, rpc::IpProtocolUdp, mapperAddress.port});
  }
  // Made last because its table needs the ports and the outcome of the UDP attempt. The handlers
  // above read mapper_ only when a call comes in through the loop.
  mapper_ = std::make_unique<rpc::PortMapper>(std::move(mappings));
  log_("port mapper on " + listenAddressText(mapperAddress) + (udp ? " (TCP and UDP)" : " (TCP)"));
}

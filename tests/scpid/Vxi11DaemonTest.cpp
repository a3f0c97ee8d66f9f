// The daemon's VXI-11 over a simulated generator, driven through real sockets on 127.0.0.1 by a
// client of the tests' own (RpcTestClient.h): the port mapper on TCP and UDP, a link's writes and
// reads, the error queue shared with the raw socket, the bounds, the lock across connections,
// and hostile records. The port mapper listens on a port of the system's choice here: port 111
// is the PyVISA test's, in a network namespace of its own (Vxi11PyvisaTest.cpp).
#include <dirent.h>

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "device/hid/sim/SimulatedBackend.h"
#include "protocol/GeneratorReading.h"
#include "scpid/ScpiDaemon.h"
#include "tests/link/GeneratorProfiles.h"
#include "tests/scpid/RpcTestClient.h"

namespace {

using namespace std::chrono_literals;
using testing_rpc::CoreClient;
using testing_rpc::RpcConnection;

std::vector<std::uint8_t> reportOf(const BothGenerators& settings) {
  const TReportBuffer report = outputReport(settings);
  return {report.begin(), report.end()};
}

BothGenerators startingSettings() {
  BothGenerators settings;
  settings[1] = {true, cwTriangle, 250.0};
  settings[2] = {false, cwSine, 1000.0};
  return settings;
}

std::size_t openDescriptors() {
  std::size_t count = 0;
  if (DIR* dir = ::opendir("/proc/self/fd")) {
    while (::readdir(dir) != nullptr) {
      ++count;
    }
    ::closedir(dir);
  }
  return count;
}

// The daemon, raw socket and VXI-11, on a thread of its own as on its program's main thread.
class Vxi11DaemonRig {
 public:
  struct Ports {
    std::uint16_t raw = 0;
    std::uint16_t core = 0;
    std::uint16_t mapper = 0;
  };

  // systemPortMapper: a port mapper to register with, as the system's rpcbind; nothing: the
  // daemon's own, on a port of the system's choice.
  explicit Vxi11DaemonRig(std::optional<ListenAddress> systemPortMapper = std::nullopt) {
    std::promise<std::pair<MainLoop*, Ports>> started;
    auto ready = started.get_future();
    thread_ = std::thread([this, &started, systemPortMapper] {
      MainLoop loop(makeSystemWaiter(StopSignals::Leave));
      ScpiDaemon daemon(
          loop, sim.sharedHandle(), sim.makeChangeSource(),
          scpi::Identity{"Quorvel", "Tivolan DDS Generator", "0", "test"},
          [](const std::string&) {}, 200ms);
      Ports ports;
      if (daemon.listen(ListenAddress{"127.0.0.1", false, 0}) &&
          daemon.serveVxi11(
              Vxi11Settings{ListenAddress{"127.0.0.1", false, 0}, 0, systemPortMapper})) {
        ports = {daemon.port(), daemon.vxi11().corePort(), daemon.vxi11().portMapperPort()};
      }
      started.set_value({&loop, ports});
      loop.run();
    });  // the daemon goes with the thread, and unregisters from the system's port mapper
    std::tie(loop_, ports) = ready.get();
  }
  ~Vxi11DaemonRig() {
    loop_->post([loop = loop_] { loop->stop(); });
    thread_.join();
  }

  hid::SimulatedBackend::DeviceId plugGenerator() {
    auto profile = generatorProfile();
    profile.echo = true;
    profile.inputReportOnRequest = reportOf(startingSettings());
    return sim.plug(profile);
  }

  hid::SimulatedBackend sim;
  Ports ports;

 private:
  MainLoop* loop_ = nullptr;
  std::thread thread_;
};

// One line on the raw socket, and its answer (with its newline); "" when none comes (a command).
std::string rawQuery(std::uint16_t port, const std::string& line) {
  RpcConnection raw(port);
  const std::string sent = line + "\n*OPC?\n";
  raw.sendBytes(rpc::Bytes(sent.begin(), sent.end()));
  std::string answer;
  while (answer.size() < 2 || answer.substr(answer.size() - 2) != "1\n") {
    const std::string more = raw.receiveText();
    if (more.empty()) {
      return "<closed>";
    }
    answer += more;
  }
  return answer.substr(0, answer.size() - 2);
}

// The generator's binding comes with the daemon's first rescan or the plug's notification.
void awaitBinding(CoreClient& client, std::int32_t link) {
  for (int i = 0; i < 200 && client.query(link, "*TST?") != "0\n"; ++i) {
    std::this_thread::sleep_for(50ms);
  }
}

TEST(Vxi11Daemon, FindsTheCoreChannelAndDrivesTheGeneratorOverALink) {
  Vxi11DaemonRig rig;
  ASSERT_NE(rig.ports.core, 0);
  ASSERT_NE(rig.ports.mapper, 0);
  const auto id = rig.plugGenerator();

  EXPECT_EQ(testing_rpc::tcpGetPort(rig.ports.mapper, vxi11::CoreProgram, vxi11::ChannelVersion,
                                    rpc::IpProtocolTcp),
            rig.ports.core);
  EXPECT_EQ(testing_rpc::udpGetPort(rig.ports.mapper, vxi11::CoreProgram, vxi11::ChannelVersion,
                                    rpc::IpProtocolTcp),
            rig.ports.core);
  EXPECT_EQ(testing_rpc::udpGetPort(rig.ports.mapper, 100003, 3, rpc::IpProtocolTcp), 0u)
      << "another program: port 0";

  CoreClient client(rig.ports.core);
  ASSERT_TRUE(client.connection().connected());
  const auto created = client.createLink();
  ASSERT_EQ(created.error, 0);
  EXPECT_NE(created.abortPort, 0u);
  awaitBinding(client, created.link);

  EXPECT_EQ(client.write(created.link, "SOUR1:FREQ 440\n"), 0);
  const auto idn = [&] {
    EXPECT_EQ(client.write(created.link, "*IDN?\n"), 0);
    return client.read(created.link);
  }();
  EXPECT_EQ(idn.error, 0);
  EXPECT_EQ(idn.reason, vxi11::ReasonEnd);
  EXPECT_EQ(idn.data, "Quorvel,Tivolan DDS Generator,0,test\n");
  const auto writes = rig.sim.writesTo(id);
  ASSERT_EQ(writes.size(), 1u);
  BothGenerators expected = startingSettings();
  expected[1].frequencyHz = 440.0;
  EXPECT_EQ(writes[0], reportOf(expected)) << "generator 2 kept as reported";

  EXPECT_EQ(client.linkCall(vxi11::Procedure::DestroyLink, created.link), 0);
  EXPECT_EQ(client.write(created.link, "*IDN?\n"),
            static_cast<std::int32_t>(vxi11::ErrorCode::InvalidLinkIdentifier))
      << "the link is gone";
}

TEST(Vxi11Daemon, SharesTheErrorQueueWithTheRawSocket) {
  Vxi11DaemonRig rig;
  CoreClient client(rig.ports.core);
  const auto link = client.createLink().link;
  EXPECT_EQ(client.write(link, "SOUR3:FREQ 1\n"), 0);
  EXPECT_EQ(rawQuery(rig.ports.raw, "SYST:ERR?"),
            "-114,\"Header suffix out of range;SOUR3:FREQ\"\n")
      << "a link's error, read on the raw socket";
  EXPECT_EQ(rawQuery(rig.ports.raw, "SOUR2:FREQ 2"), "");
  EXPECT_EQ(client.query(link, "SYST:ERR?"), "-300,\"Device-specific error;no generator bound\"\n")
      << "the raw socket's error, read on the link";
}

TEST(Vxi11Daemon, RefusesLinksPastItsBoundAndGrowsNoDescriptors) {
  Vxi11DaemonRig rig;
  CoreClient probe(rig.ports.core);
  ASSERT_EQ(probe.createLink().error, 0);
  const std::size_t descriptorsBefore = openDescriptors();
  {
    CoreClient greedy(rig.ports.core);
    int created = 0;
    int refused = 0;
    for (int i = 0; i < 1000; ++i) {
      const auto link = greedy.createLink();
      if (link.error == 0) {
        ++created;
      } else {
        EXPECT_EQ(link.error, static_cast<std::int32_t>(vxi11::ErrorCode::OutOfResources)) << i;
        ++refused;
      }
    }
    EXPECT_EQ(created, static_cast<int>(vxi11::Limits{}.linksPerCaller));
    EXPECT_EQ(refused, 1000 - created);
  }
  // The daemon closes the greedy client's connection once it reads its end.
  for (int i = 0; i < 400 && openDescriptors() != descriptorsBefore; ++i) {
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_EQ(openDescriptors(), descriptorsBefore);
  // Its links went with it: the probe's one and three clients' full shares fit in the daemon's
  // bound only without them.
  static_assert(1 + 4 * vxi11::Limits{}.linksPerCaller > vxi11::Limits{}.links);
  static_assert(1 + 3 * vxi11::Limits{}.linksPerCaller <= vxi11::Limits{}.links);
  std::vector<std::unique_ptr<CoreClient>> others;
  for (int client = 0; client < 3; ++client) {
    others.push_back(std::make_unique<CoreClient>(rig.ports.core));
    for (std::size_t i = 0; i < vxi11::Limits{}.linksPerCaller; ++i) {
      EXPECT_EQ(others.back()->createLink().error, 0) << client << " " << i;
    }
  }
}

TEST(Vxi11Daemon, LetsHostileRecordsGoAndServesTheOthers) {
  Vxi11DaemonRig rig;
  CoreClient steady(rig.ports.core);
  const auto link = steady.createLink().link;
  struct Case {
    const char* name;
    rpc::Bytes bytes;
    bool closed;
  };
  const Case cases[] = {
      {"a fragment claiming 2 GiB", {0xFF, 0xFF, 0xFF, 0xFF}, true},
      {"fragments claiming 4 GiB", {0x7F, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF}, true},
      {"a truncated record, then the end", {0x80, 0x00, 0x01, 0x00, 0x00, 0x00}, false},
  };
  for (const Case& c : cases) {
    RpcConnection hostile(rig.ports.core);
    hostile.sendBytes(c.bytes);
    if (c.closed) {
      EXPECT_TRUE(hostile.closedByPeer()) << c.name;
    }
  }
  // Garbage arguments get GARBAGE_ARGS, and the connection stays.
  RpcConnection garbage(rig.ports.core);
  rpc::XdrWriter cut;
  cut.u32(1);
  EXPECT_FALSE(garbage.call(vxi11::CoreProgram, vxi11::ChannelVersion,
                            static_cast<std::uint32_t>(vxi11::Procedure::CreateLink), cut));
  EXPECT_TRUE(garbage.call(rpc::PortMapperProgram, rpc::PortMapperVersion, 0, {}) == std::nullopt)
      << "the core channel serves no port mapper";
  EXPECT_EQ(steady.query(link, "*IDN?"), "Quorvel,Tivolan DDS Generator,0,test\n");
}

TEST(Vxi11Daemon, ALockedDeviceKeepsAnotherConnectionWaitingUntilReleasedOrItsTimeIsUp) {
  Vxi11DaemonRig rig;
  CoreClient holder(rig.ports.core);
  CoreClient waiter(rig.ports.core);
  const auto held = holder.createLink(true, 0);
  ASSERT_EQ(held.error, 0);
  const auto waiting = waiter.createLink().link;
  const auto locked = static_cast<std::int32_t>(vxi11::ErrorCode::DeviceLockedByAnotherLink);

  // A short wait runs out: the answer comes at its end, and says so.
  EXPECT_EQ(waiter.write(waiting, "*CLS\n", vxi11::FlagEnd | vxi11::FlagWaitLock, 100), locked);

  // A long wait ends when the holder lets go.
  auto written = std::async(std::launch::async, [&] {
    return waiter.write(waiting, "*CLS\n", vxi11::FlagEnd | vxi11::FlagWaitLock, 60000);
  });
  EXPECT_EQ(written.wait_for(200ms), std::future_status::timeout) << "it waits for the lock";
  EXPECT_EQ(holder.query(held.link, "*OPC?"), "1\n") << "the holder is served meanwhile";
  EXPECT_EQ(holder.linkCall(vxi11::Procedure::DeviceUnlock, held.link), 0);
  ASSERT_EQ(written.wait_for(20s), std::future_status::ready);
  EXPECT_EQ(written.get(), 0);
}

// A system port mapper as rpcbind answers a local program: NULL, and SET and UNSET taken (true),
// each recorded; one call per connection, as the daemon makes them. On a thread of its own.
class FakeSystemPortMapper {
 public:
  struct Call {
    rpc::PortMapperProcedure procedure;
    rpc::Mapping mapping;
    bool operator==(const Call&) const = default;
  };

  FakeSystemPortMapper() {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = testing_rpc::loopback(0);
    ::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listenFd_, 8);
    socklen_t length = sizeof address;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~FakeSystemPortMapper() {
    ::shutdown(listenFd_, SHUT_RDWR);
    thread_.join();
    ::close(listenFd_);
  }
  std::vector<Call> calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }

  std::uint16_t port = 0;

 private:
  class Recorder final : public rpc::Program {
   public:
    explicit Recorder(FakeSystemPortMapper& owner) : owner_(owner) {}
    std::uint32_t number() const override { return rpc::PortMapperProgram; }
    std::uint32_t version() const override { return rpc::PortMapperVersion; }
    rpc::ProcedureOutcome call(std::uint32_t procedure, rpc::XdrReader& in,
                               const rpc::CallContext&) override {
      rpc::XdrWriter out;
      if (procedure == 0) {
        return out.take();
      }
      const auto program = in.u32();
      const auto version = in.u32();
      const auto protocol = in.u32();
      const auto port = in.u32();
      if (!port) {
        return rpc::Refusal::GarbageArguments;
      }
      std::lock_guard lock(owner_.mutex_);
      owner_.calls_.push_back({static_cast<rpc::PortMapperProcedure>(procedure),
                               {*program, *version, *protocol, *port}});
      out.boolean(true);
      return out.take();
    }

   private:
    FakeSystemPortMapper& owner_;
  };

  void serve() {
    Recorder recorder(*this);
    rpc::Program* programs[] = {&recorder};
    for (;;) {
      const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) {
        return;  // shut down
      }
      testing_rpc::setReplyTimeout(fd);
      std::optional<rpc::Bytes> record;
      rpc::RecordReader reader(4096);
      std::uint8_t chunk[4096];
      ssize_t got = 0;
      while (!record && (got = ::recv(fd, chunk, sizeof chunk, 0)) > 0) {
        reader.feed(
            std::span(chunk, static_cast<std::size_t>(got)),
            [&](std::span<const std::uint8_t> r) { record = rpc::Bytes(r.begin(), r.end()); });
      }
      if (record) {
        const rpc::Served served = rpc::serveCall(*record, programs, rpc::CallContext{});
        if (served.reply) {
          const rpc::Bytes framed = rpc::frameRecord(*served.reply);
          ::send(fd, framed.data(), framed.size(), MSG_NOSIGNAL);
        }
      }
      ::close(fd);
    }
  }

  int listenFd_ = -1;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<Call> calls_;
};

TEST(Vxi11Daemon, RegistersWithTheSystemsPortMapperAndUnregistersAtItsEnd) {
  FakeSystemPortMapper system;
  std::uint16_t corePort = 0;
  {
    Vxi11DaemonRig rig(ListenAddress{"127.0.0.1", false, system.port});
    corePort = rig.ports.core;
    ASSERT_NE(corePort, 0);
    EXPECT_EQ(rig.ports.mapper, 0) << "no port mapper of its own beside the system's";
    CoreClient client(corePort);
    EXPECT_EQ(client.createLink().error, 0) << "the core channel is served all the same";
  }
  using Procedure = rpc::PortMapperProcedure;
  const std::uint32_t core = vxi11::CoreProgram;
  const std::vector<FakeSystemPortMapper::Call> expected{
      {Procedure::Unset, {core, 1, 0, 0}},
      {Procedure::Set, {core, 1, rpc::IpProtocolTcp, corePort}},
      {Procedure::Unset, {core, 1, 0, 0}},
  };
  EXPECT_EQ(system.calls(), expected)
      << "a stale mapping taken away, ours set, and unset at the end";
}

TEST(Vxi11Daemon, ServesItsOwnPortMapperWhereNoSystemOneAnswers) {
  // A port nobody listens on: a fake's, after it went.
  std::uint16_t silent = 0;
  {
    FakeSystemPortMapper gone;
    silent = gone.port;
  }
  Vxi11DaemonRig rig(ListenAddress{"127.0.0.1", false, silent});
  ASSERT_NE(rig.ports.mapper, 0);
  EXPECT_EQ(testing_rpc::tcpGetPort(rig.ports.mapper, vxi11::CoreProgram, vxi11::ChannelVersion,
                                    rpc::IpProtocolTcp),
            rig.ports.core);
}

}  // namespace

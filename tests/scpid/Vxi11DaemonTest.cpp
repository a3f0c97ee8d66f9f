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
      daemon_ = &daemon;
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

  // The daemon's VXI-11 links and core connections, read on its loop's thread.
  std::pair<std::size_t, std::size_t> linksAndConnections() {
    std::promise<std::pair<std::size_t, std::size_t>> counted;
    loop_->post([&] {
      counted.set_value({daemon_->vxi11().linkCount(), daemon_->vxi11().connectionCount()});
    });
    return counted.get_future().get();
  }

  hid::SimulatedBackend sim;
  Ports ports;

 private:
  MainLoop* loop_ = nullptr;
  ScpiDaemon* daemon_ = nullptr;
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
  EXPECT_EQ(rig.linksAndConnections(), (std::pair<std::size_t, std::size_t>{1, 1}))
      << "links, core connections: the probe's alone";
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

TEST(Vxi11Daemon, LetsConnectionsDroppedMidRecordGoWithTheirLinksAndServesTheOthers) {
  Vxi11DaemonRig rig;
  CoreClient steady(rig.ports.core);
  const auto link = steady.createLink().link;
  ASSERT_EQ(steady.query(link, "*OPC?"), "1\n");
  const std::size_t descriptorsBefore = openDescriptors();

  // A whole create_link record; each dropped connection sends its first bytes only.
  rpc::XdrWriter arguments;
  arguments.i32(7);
  arguments.boolean(false);
  arguments.u32(0);
  arguments.string(vxi11::InstrumentDeviceName);
  const rpc::Bytes record = rpc::frameRecord(
      rpc::callMessage({9, rpc::RpcVersion, vxi11::CoreProgram, vxi11::ChannelVersion,
                        static_cast<std::uint32_t>(vxi11::Procedure::CreateLink)},
                       arguments.bytes()));
  struct Cut {
    const char* name;
    std::size_t bytes;
  };
  const Cut cuts[] = {
      {"inside the record mark", 2},
      {"after the record mark", 4},
      {"inside the call's header", 20},
      {"inside the arguments", record.size() - 3},
  };
  constexpr int Dropped = 200;
  for (int i = 0; i < Dropped; ++i) {
    const Cut& cut = cuts[static_cast<std::size_t>(i) % std::size(cuts)];
    {
      CoreClient dropped(rig.ports.core);
      ASSERT_EQ(dropped.createLink().error, 0) << i << ": its own link first";
      dropped.connection().sendBytes(rpc::Bytes(record.begin(), record.begin() + cut.bytes));
    }  // and it goes, mid-record
    if (i % 20 == 19) {
      EXPECT_EQ(steady.query(link, "*OPC?"), "1\n")
          << "after " << i + 1 << " dropped, " << cut.name;
    }
  }
  // The daemon closes each once it reads its end; their links go with them.
  for (int i = 0;
       i < 400 && (rig.linksAndConnections() != std::pair<std::size_t, std::size_t>{1, 1} ||
                   openDescriptors() != descriptorsBefore);
       ++i) {
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_EQ(rig.linksAndConnections(), (std::pair<std::size_t, std::size_t>{1, 1}))
      << "links, core connections: the steady client's alone";
  EXPECT_EQ(openDescriptors(), descriptorsBefore);
  EXPECT_EQ(steady.query(link, "*IDN?"), "Quorvel,Tivolan DDS Generator,0,test\n");
}

// The datagrams that reach the port mapper on UDP before a good GETPORT from the same socket: the
// replies that come before the GETPORT's (the daemon serves a socket's datagrams in order), and
// whether the GETPORT's came with the core channel's port.
struct DatagramOutcome {
  std::vector<std::vector<std::uint32_t>> earlierReplies;  // each reply's words
  bool answered = false;
};
DatagramOutcome sendBeforeGetPort(std::uint16_t mapperPort, std::uint16_t corePort,
                                  const rpc::Bytes& datagram) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  testing_rpc::setReplyTimeout(fd);
  const sockaddr_in address = testing_rpc::loopback(mapperPort);
  const auto send = [&](const rpc::Bytes& bytes) {
    ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&address),
             sizeof address);
  };
  send(datagram);
  rpc::XdrWriter mapping;
  rpc::writeMapping(mapping, {vxi11::CoreProgram, vxi11::ChannelVersion, rpc::IpProtocolTcp, 0});
  constexpr std::uint32_t GoodXid = 0x600D;
  send(rpc::callMessage({GoodXid, rpc::RpcVersion, rpc::PortMapperProgram, rpc::PortMapperVersion,
                         static_cast<std::uint32_t>(rpc::PortMapperProcedure::GetPort)},
                        mapping.bytes()));
  DatagramOutcome outcome;
  for (;;) {
    std::uint8_t reply[65536];
    const ssize_t got = ::recv(fd, reply, sizeof reply, 0);
    if (got <= 0) {
      break;  // nothing in a generous time
    }
    const auto bytes = std::span(reply, static_cast<std::size_t>(got));
    if (const auto results = rpc::acceptedResults(bytes, GoodXid)) {
      rpc::XdrReader in(*results);
      outcome.answered = in.u32() == corePort;
      break;
    }
    std::vector<std::uint32_t> words;
    rpc::XdrReader in(bytes);
    while (const auto word = in.u32()) {
      words.push_back(*word);
    }
    outcome.earlierReplies.push_back(words);
  }
  ::close(fd);
  return outcome;
}

TEST(Vxi11Daemon, AnswersOrDropsGarbageDatagramsAtThePortMapperAndGoesOnServing) {
  Vxi11DaemonRig rig;
  ASSERT_NE(rig.ports.mapper, 0);
  CoreClient steady(rig.ports.core);
  const auto link = steady.createLink().link;
  constexpr std::uint32_t Xid = 0xBAD;
  const auto call = [](std::uint32_t rpcVersion, std::uint32_t program, std::uint32_t version,
                       std::uint32_t procedure, std::vector<std::uint32_t> arguments) {
    rpc::XdrWriter out;
    for (const std::uint32_t word :
         {Xid, 0u, rpcVersion, program, version, procedure, 0u, 0u, 0u, 0u}) {
      out.u32(word);
    }
    for (const std::uint32_t word : arguments) {
      out.u32(word);
    }
    return out.take();
  };
  const auto words = [](std::vector<std::uint32_t> values) {
    rpc::XdrWriter out;
    for (const std::uint32_t word : values) {
      out.u32(word);
    }
    return out.take();
  };
  const std::uint32_t mapper = rpc::PortMapperProgram;
  const std::uint32_t getPort = static_cast<std::uint32_t>(rpc::PortMapperProcedure::GetPort);
  using Words = std::vector<std::uint32_t>;
  struct Case {
    const char* name;
    rpc::Bytes datagram;
    std::vector<Words> replies;  // what the daemon answers it with, word for word
  };
  const Case cases[] = {
      {"an empty datagram", {}, {}},
      {"three bytes", {0x01, 0x02, 0x03}, {}},
      {"a reply, not a call", words({Xid, 1, 0, 0, 0, 0, 0}), {}},
      {"a credential claiming 4 GiB", words({Xid, 0, 2, mapper, 2, getPort, 1, 0xFFFFFFFF}), {}},
      {"64 KiB less the headers of 0xFF", rpc::Bytes(65507, 0xFF), {}},
      // RFC 5531: MSG_DENIED, RPC_MISMATCH, the versions served (2 to 2).
      {"RPC version 3", call(3, mapper, 2, getPort, {}), {{Xid, 1, 1, 0, 2, 2}}},
      // MSG_ACCEPTED, a null verifier, then PROG_UNAVAIL, PROG_MISMATCH (2 to 2), PROC_UNAVAIL
      // and GARBAGE_ARGS.
      {"another program", call(2, 100003, 3, 0, {}), {{Xid, 1, 0, 0, 0, 1}}},
      {"the port mapper's version 3",
       call(2, mapper, 3, getPort, {}),
       {{Xid, 1, 0, 0, 0, 2, 2, 2}}},
      {"procedure 99", call(2, mapper, 2, 99, {}), {{Xid, 1, 0, 0, 0, 3}}},
      {"GETPORT with its mapping cut short",
       call(2, mapper, 2, getPort, {vxi11::CoreProgram, 1}),
       {{Xid, 1, 0, 0, 0, 4}}},
  };
  for (const Case& c : cases) {
    const DatagramOutcome outcome = sendBeforeGetPort(rig.ports.mapper, rig.ports.core, c.datagram);
    EXPECT_EQ(outcome.earlierReplies, c.replies) << c.name;
    EXPECT_TRUE(outcome.answered) << c.name << ": the next GETPORT is answered";
    EXPECT_EQ(steady.query(link, "*OPC?"), "1\n") << c.name;
  }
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

TEST(Vxi11Daemon, OpcWaitsForTheSweepWhileOtherClientsAreServed) {
  Vxi11DaemonRig rig;
  const auto id = rig.plugGenerator();
  CoreClient sweeper(rig.ports.core);
  CoreClient other(rig.ports.core);
  const auto link = sweeper.createLink().link;
  const auto otherLink = other.createLink().link;
  awaitBinding(sweeper, link);

  // A short sweep: "1" comes once its last step reached the generator.
  const auto answered = [&] {
    EXPECT_EQ(sweeper.write(link,
                            "SOUR1:SWE:POIN 5;STAR 100;STOP 500;DWEL 0.02;:SOUR1:FREQ:MODE "
                            "SWE;INIT;*OPC?\n"),
              0);
    return sweeper.read(link, 4096, 20000);
  }();
  EXPECT_EQ(answered.error, 0);
  EXPECT_EQ(answered.data, "1\n");
  const auto writes = rig.sim.writesTo(id);
  ASSERT_EQ(writes.size(), 5u) << "every step was written before the answer";
  BothGenerators expected = startingSettings();
  for (std::size_t step = 0; step < writes.size(); ++step) {
    expected[1].frequencyHz = 100.0 * static_cast<double>(step + 1);
    EXPECT_EQ(writes[step], reportOf(expected)) << "step " << step;
  }

  // A sweep of an hour a step: the read's io_timeout ends first and the line stays held, the
  // other link and the raw socket are served meanwhile, and ABORt on the other link ends the run.
  ASSERT_EQ(sweeper.write(link, "SOUR1:SWE:DWEL 3600;:INIT;*OPC?\n"), 0);
  const auto timedOut = sweeper.read(link, 4096, 300);
  EXPECT_EQ(timedOut.error, static_cast<std::int32_t>(vxi11::ErrorCode::IoTimeout));
  auto waiting = std::async(std::launch::async, [&] { return sweeper.read(link, 4096, 20000); });
  EXPECT_EQ(other.query(otherLink, "*IDN?"), "Quorvel,Tivolan DDS Generator,0,test\n");
  {
    RpcConnection raw(rig.ports.raw);
    const std::string asked = "SOUR1:FREQ:MODE?\n";
    raw.sendBytes(rpc::Bytes(asked.begin(), asked.end()));
    EXPECT_EQ(raw.receiveText(), "SWE\n");
  }
  EXPECT_EQ(waiting.wait_for(0s), std::future_status::timeout) << "an hour's step is not over";
  EXPECT_EQ(other.write(otherLink, "ABOR\n"), 0);
  ASSERT_EQ(waiting.wait_for(20s), std::future_status::ready);
  const auto afterAbort = waiting.get();
  EXPECT_EQ(afterAbort.error, 0);
  EXPECT_EQ(afterAbort.data, "1\n") << "the held *OPC?, read again after its time-out";
  EXPECT_EQ(sweeper.query(link, "SYST:ERR?"), "0,\"No error\"\n");

  // A held line whose connection goes while its read waits: the daemon lets the link go, and
  // serves the others.
  {
    CoreClient leaving(rig.ports.core);
    const auto leavingLink = leaving.createLink().link;
    ASSERT_EQ(leaving.write(leavingLink, "INIT;*OPC?\n"), 0);
    rpc::XdrWriter args;
    args.i32(leavingLink);
    args.u32(4096);
    args.u32(60000);
    args.u32(0);
    args.u32(0);
    args.i32(0);
    leaving.connection().sendBytes(rpc::frameRecord(rpc::callMessage(
        rpc::CallHeader{7, rpc::RpcVersion, vxi11::CoreProgram, vxi11::ChannelVersion,
                        static_cast<std::uint32_t>(vxi11::Procedure::DeviceRead)},
        args.bytes())));
    EXPECT_EQ(sweeper.query(link, "*ESR?"), "0\n") << "served while that read waits";
  }
  for (int i = 0; i < 400 && rig.linksAndConnections().first != 2; ++i) {
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_EQ(rig.linksAndConnections(), (std::pair<std::size_t, std::size_t>{2, 2}));
  EXPECT_EQ(other.write(otherLink, "ABOR\n"), 0);
  EXPECT_EQ(other.query(otherLink, "*OPC?"), "1\n");
}

}  // namespace

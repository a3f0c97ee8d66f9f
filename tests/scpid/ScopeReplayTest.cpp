// A scope's Bode sweep as the scopes send it over VXI-11, replayed by a client written from the
// protocols alone (scope_replay.py): for each command a fresh port mapper query (over TCP in one
// run, UDP in the other), a fresh connection to the core channel and a fresh link. The daemon
// runs over a simulated generator with its port mapper on port 111, in a network namespace of
// the test's own (OwnNetwork.h), and is restarted mid-sweep with its core channel on another
// port: the client must follow the port mapper there. Each step's answer and each step's reports
// at the generator are checked, byte for byte.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "device/hid/sim/SimulatedBackend.h"
#include "protocol/GeneratorReading.h"
#include "scpid/ScpiDaemon.h"
#include "tests/link/GeneratorProfiles.h"
#include "tests/scpid/OwnNetwork.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;

// The core channel's port before the restart and after it; nothing else listens in the test's
// own network namespace.
constexpr std::uint16_t FirstCorePort = 5040;
constexpr std::uint16_t SecondCorePort = 5041;
// Every wait is bounded generously: a loaded machine is slow, never wrong.
constexpr auto AnswerWait = 60s;

std::vector<std::uint8_t> reportOf(const BothGenerators& settings) {
  const TReportBuffer report = outputReport(settings);
  return {report.begin(), report.end()};
}

std::string hexOf(const std::vector<std::uint8_t>& bytes) {
  std::string text;
  for (const std::uint8_t byte : bytes) {
    char pair[4];
    std::snprintf(pair, sizeof pair, "%02x ", byte);
    text += pair;
  }
  return text.empty() ? text : text.substr(0, text.size() - 1);
}

// The daemon over the simulated generator, on a thread of its own as on its program's main
// thread; started again on another core port as the program would be with another --vxi11-port.
class RestartableDaemon {
 public:
  explicit RestartableDaemon(hid::SimulatedBackend& sim) : sim_(sim) {}
  ~RestartableDaemon() { stop(); }

  // False when the daemon could not serve VXI-11 with its port mapper on port 111.
  bool start(std::uint16_t corePort) {
    std::promise<bool> started;
    auto ready = started.get_future();
    thread_ = std::thread([this, corePort, &started] {
      MainLoop loop(makeSystemWaiter(StopSignals::Leave));
      ScpiDaemon daemon(
          loop, sim_.sharedHandle(), sim_.makeChangeSource(),
          scpi::Identity{"Quorvel", "Tivolan DDS Generator", "0", "test"},
          [this](const std::string& line) {
            std::lock_guard lock(mutex_);
            log_.push_back(line);
          },
          200ms);
      const bool served =
          daemon.listen(ListenAddress{"127.0.0.1", false, 0}) &&
          daemon.serveVxi11(Vxi11Settings{ListenAddress{"127.0.0.1", false, corePort}}) &&
          daemon.vxi11().corePort() == corePort &&
          daemon.vxi11().portMapperPort() == rpc::PortMapperPort;
      loop_ = &loop;
      started.set_value(served);
      loop.run();
    });
    return ready.get();
  }
  void stop() {
    if (thread_.joinable()) {
      loop_->post([loop = loop_] { loop->stop(); });
      thread_.join();
    }
  }
  // Waits until the daemon has bound the generator `times` times since the test began.
  bool awaitBindings(std::size_t times) {
    const auto deadline = std::chrono::steady_clock::now() + AnswerWait;
    while (std::chrono::steady_clock::now() < deadline) {
      {
        std::lock_guard lock(mutex_);
        std::size_t bound = 0;
        for (const std::string& line : log_) {
          bound += line.starts_with("generator bound: ") ? 1 : 0;
        }
        if (bound >= times) {
          return true;
        }
      }
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }

 private:
  hid::SimulatedBackend& sim_;
  std::thread thread_;
  MainLoop* loop_ = nullptr;
  std::mutex mutex_;
  std::vector<std::string> log_;
};

// scope_replay.py as a child process: a command a line in, a line out for each.
class ReplayClient {
 public:
  explicit ReplayClient(const std::string& transport) {
    int toChild[2];
    int fromChild[2];
    if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0) {
      return;
    }
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
    ::posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
    ::posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDERR_FILENO);
    std::string python = "python3";
    std::string script = TIVOLAN_SCOPE_REPLAY;
    std::string how = transport;
    char* argv[] = {python.data(), script.data(), how.data(), nullptr};
    if (::posix_spawnp(&pid_, "python3", &actions, nullptr, argv, environ) != 0) {
      pid_ = -1;
    }
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(toChild[0]);
    ::close(fromChild[1]);
    toChild_ = toChild[1];
    fromChild_ = fromChild[0];
  }
  ~ReplayClient() {
    ::close(toChild_);  // the client ends at the end of its input
    ::close(fromChild_);
    if (pid_ > 0) {
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
  }
  ReplayClient(const ReplayClient&) = delete;
  ReplayClient& operator=(const ReplayClient&) = delete;

  bool started() const { return pid_ > 0; }

  // The client's line for the command, without its newline; what it wrote before it ended or
  // went quiet otherwise.
  std::string replay(const std::string& command) {
    const std::string line = command + "\n";
    if (::write(toChild_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
      return "<the client is gone>";
    }
    const auto deadline = std::chrono::steady_clock::now() + AnswerWait;
    for (;;) {
      if (const auto end = pending_.find('\n'); end != std::string::npos) {
        std::string answer = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        return answer;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      pollfd readable{fromChild_, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&readable, 1, static_cast<int>(left.count())) <= 0) {
        return pending_ + "<no answer in time>";
      }
      char chunk[4096];
      const ssize_t got = ::read(fromChild_, chunk, sizeof chunk);
      if (got <= 0) {
        return pending_ + "<the client ended>";
      }
      pending_.append(chunk, static_cast<std::size_t>(got));
    }
  }

 private:
  pid_t pid_ = -1;
  int toChild_ = -1;
  int fromChild_ = -1;
  std::string pending_;
};

// One step of the sweep: the command, the client's line for it (before the core channel's port)
// and the generators' settings each of its reports carries.
struct Step {
  std::string command;
  std::string answer;
  std::vector<BothGenerators> reports;
};

BothGenerators startingSettings() {
  BothGenerators settings;
  settings[1] = {true, cwTriangle, 250.0};
  settings[2] = {false, cwSine, 1000.0};
  return settings;
}

BothGenerators withGenerator1(bool on, double hz) {
  BothGenerators settings = startingSettings();
  settings[1] = {on, cwSine, hz};
  return settings;
}

// The sweep of the scopes' Bode plot: the identity, the set-up line, the read-back, the steps
// (a few at frequencies with fractions, as a log-spaced sweep has), and the output off. The
// restart falls after RestartAfter steps.
std::vector<Step> bodeSweep() {
  std::vector<Step> steps{
      {"IDN-SGLT-PRI?", "IDN-SGLT-PRI SDG0000X", {}},
      {"C1:OUTP LOAD,50;BSWV WVTP,SINE,PHSE,0,FRQ,15000,AMP,2,OFST,0;OUTP ON",
       "-",
       {withGenerator1(true, 15000.0), withGenerator1(true, 15000.0)}},
      {"C1:BSWV?", "C1:BSWV WVTP,SINE,FRQ,15000HZ,AMP,2.191V,OFST,0V,PHSE,0", {}},
  };
  for (const double hz :
       {10.0, 20.0, 31.6, 50.0, 100.0, 200.0, 501.2, 1000.0, 2000.0, 5000.0, 10000.0, 19952.6}) {
    char command[64];
    std::snprintf(command, sizeof command, "C1:BSWV FRQ,%g", hz);
    steps.push_back({command, "-", {withGenerator1(true, hz)}});
  }
  steps.push_back({"C1:BSWV?", "C1:BSWV WVTP,SINE,FRQ,19952.6HZ,AMP,2.191V,OFST,0V,PHSE,0", {}});
  steps.push_back({"C1:OUTP OFF", "-", {withGenerator1(false, 19952.6)}});
  return steps;
}
constexpr std::size_t RestartAfter = 8;

class ScopeReplay : public testing::TestWithParam<const char*> {};

TEST_P(ScopeReplay, EveryStepOfABodeSweepReachesTheGeneratorAcrossARestartOnAnotherPort) {
  if (const std::string problem = testing_network::enterOwnNetwork(); !problem.empty()) {
    SKIP_OR_FAIL(problem);
  }
  hid::SimulatedBackend sim;
  auto profile = generatorProfile();
  profile.echo = true;  // and answers GET_REPORT with what it was last sent, as a generator does
  profile.inputReportOnRequest = reportOf(startingSettings());
  const auto id = sim.plug(profile);

  RestartableDaemon daemon(sim);
  ASSERT_TRUE(daemon.start(FirstCorePort))
      << "no core channel on " << FirstCorePort << " with the port mapper on port 111";
  ASSERT_TRUE(daemon.awaitBindings(1));
  ReplayClient client(GetParam());
  ASSERT_TRUE(client.started()) << "cannot start python3 " TIVOLAN_SCOPE_REPLAY;

  const std::vector<Step> steps = bodeSweep();
  std::size_t reportsBefore = 0;
  std::uint16_t corePort = FirstCorePort;
  std::cout << "port mapper over " << GetParam() << "; each line: the command, the client's line "
            << "(the core channel's port, the answer), the reports it sent\n";
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if (i == RestartAfter) {
      daemon.stop();
      corePort = SecondCorePort;
      ASSERT_TRUE(daemon.start(corePort))
          << "no core channel on " << corePort << " after a restart";
      ASSERT_TRUE(daemon.awaitBindings(2));
      std::cout << "(the daemon restarted, its core channel on " << corePort << ")\n";
    }
    const Step& step = steps[i];
    const std::string line = client.replay(step.command);
    std::cout << step.command << "\n    " << line << "\n";
    EXPECT_EQ(line, std::to_string(corePort) + " " + step.answer) << step.command;

    const std::size_t expectedCount = reportsBefore + step.reports.size();
    const auto deadline = std::chrono::steady_clock::now() + AnswerWait;
    while (sim.writesTo(id).size() < expectedCount && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(5ms);
    }
    const auto writes = sim.writesTo(id);
    ASSERT_GE(writes.size(), expectedCount) << step.command << ": its reports never came";
    for (std::size_t r = 0; r < step.reports.size(); ++r) {
      const auto& written = writes[reportsBefore + r];
      std::cout << "    report " << hexOf(written) << "\n";
      EXPECT_EQ(written, reportOf(step.reports[r])) << step.command << ", report " << r + 1;
    }
    reportsBefore = expectedCount;
  }
  // Nothing else reached the generator, before the end or after it.
  EXPECT_EQ(client.replay("*OPC?"), std::to_string(corePort) + " 1");
  EXPECT_EQ(sim.writesTo(id).size(), reportsBefore);
}

INSTANTIATE_TEST_SUITE_P(PortMapperTransports, ScopeReplay, testing::Values("tcp", "udp"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param);
                         });

}  // namespace

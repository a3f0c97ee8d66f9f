// The daemon over a simulated generator on a thread of its own, and a plain blocking TCP client
// on the loopback address, for the daemon's tests.
#pragma once

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "device/hid/sim/SimulatedBackend.h"
#include "protocol/GeneratorReading.h"
#include "scpid/ScpiDaemon.h"
#include "tests/link/GeneratorProfiles.h"

namespace {

using hid::SimulatedBackend;
using namespace std::chrono_literals;

// Every wait of a client is bounded generously: a loaded machine is slow, never wrong.
constexpr int ClientTimeoutSeconds = 20;

[[maybe_unused]] std::vector<std::uint8_t> reportOf(const BothGenerators& settings) {
  const TReportBuffer report = outputReport(settings);
  return {report.begin(), report.end()};
}

[[maybe_unused]] BothGenerators startingSettings() {
  BothGenerators settings;
  settings[1] = {true, cwTriangle, 250.0};
  settings[2] = {false, cwSine, 1000.0};
  return settings;
}

[[maybe_unused]] std::size_t openDescriptors() {
  std::size_t count = 0;
  if (DIR* dir = ::opendir("/proc/self/fd")) {
    while (::readdir(dir) != nullptr) {
      ++count;
    }
    ::closedir(dir);
  }
  return count;
}

// A plain blocking TCP client, as any SCPI library is underneath.
class Client {
 public:
  explicit Client(std::uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    timeval timeout{ClientTimeoutSeconds, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~Client() { ::close(fd_); }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  bool connected() const { return connected_; }
  void send(const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
      const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) {
        return;
      }
      sent += static_cast<std::size_t>(n);
    }
  }
  // The next line, without its newline; "<closed>" when the daemon closed the connection or
  // nothing came within the time-out.
  std::string readLine() {
    for (;;) {
      if (const auto newline = buffer_.find('\n'); newline != std::string::npos) {
        std::string line = buffer_.substr(0, newline);
        buffer_.erase(0, newline + 1);
        return line;
      }
      char chunk[4096];
      const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
      if (n <= 0) {
        return "<closed>";
      }
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }
  // The lines that have come so far, without waiting for more.
  std::size_t linesArrived() {
    char chunk[4096];
    for (;;) {
      const ssize_t n = ::recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT);
      if (n <= 0) {
        break;
      }
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
    return static_cast<std::size_t>(std::count(buffer_.begin(), buffer_.end(), '\n'));
  }
  std::string query(const std::string& line) {
    send(line + "\n");
    return readLine();
  }

 private:
  int fd_;
  bool connected_ = false;
  std::string buffer_;
};

// The daemon on a thread of its own, as it runs on its program's main thread; the test's thread
// is the clients'.
class DaemonRig {
 public:
  explicit DaemonRig(GeneratorChoice choice = {}, std::optional<std::string> stateDirectory = {},
                     std::chrono::milliseconds confirmWait = ReportConfirmWait) {
    std::promise<std::pair<MainLoop*, std::uint16_t>> started;
    auto ready = started.get_future();
    thread_ = std::thread([this, &started, choice, stateDirectory, confirmWait] {
      MainLoop loop(makeSystemWaiter(StopSignals::Leave));
      ScpiDaemon daemon(
          loop, sim.sharedHandle(), sim.makeChangeSource(),
          scpi::Identity{"Quorvel", "Tivolan DDS Generator", "0", "test"},
          [this](const std::string& line) {
            std::lock_guard lock(logMutex_);
            log_.push_back(line);
          },
          200ms, choice, stateDirectory, confirmWait);
      const auto listened = daemon.listen(ListenAddress{"127.0.0.1", false, 0});
      started.set_value({&loop, listened ? daemon.port() : std::uint16_t{0}});
      loop.run();
    });
    std::tie(loop_, port) = ready.get();
  }
  ~DaemonRig() {
    loop_->post([loop = loop_] { loop->stop(); });
    thread_.join();
  }

  SimulatedBackend::DeviceId plugGenerator(bool answersGetReport = true,
                                           std::optional<std::u16string> serialNumber = {}) {
    auto profile = generatorProfile();
    profile.echo = true;
    profile.serialNumberString = std::move(serialNumber);
    if (answersGetReport) {
      profile.inputReportOnRequest = reportOf(startingSettings());
    }
    return sim.plug(profile);
  }

  // The daemon's log lines so far.
  std::vector<std::string> logLines() {
    std::lock_guard lock(logMutex_);
    return log_;
  }

  SimulatedBackend sim;
  std::uint16_t port = 0;

 private:
  std::mutex logMutex_;
  std::vector<std::string> log_;
  MainLoop* loop_ = nullptr;
  std::thread thread_;
};

// The first generator's binding comes with the daemon's first rescan or the plug's notification:
// a query sees it once *TST? passes.
[[maybe_unused]] void awaitBinding(Client& client) {
  for (int i = 0; i < 200 && client.query("*TST?") != "0"; ++i) {
    std::this_thread::sleep_for(50ms);
  }
}

}  // namespace

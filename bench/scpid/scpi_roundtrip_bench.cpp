// tivolan-scpid's figures, natively, over a simulated generator that answers GET_REPORT and
// echoes each report it is written (as the virtual generator does):
//   - the round trip of "SOUR1:FREQ 440;*OPC?" from a TCP client to the report at the generator
//     and the answer back, beside a bare TCP echo of a line on the same machine (the floor: one
//     poll loop, a read and a write, nothing done with the line), the two timed in alternating
//     blocks so that both meet the same machine;
//   - the same line over VXI-11: a link created once, then a device_write and a device_read a
//     round on the core channel, beside the echo of those two records' bytes (two exchanges);
//   - queries per second ("SOUR2:FREQ?", each a GET_REPORT and an answer) with 1 and with 8
//     clients, each client a thread that sends its next query when the answer has come.
// Figures are printed, never asserted. Usage: tivolan_bench_scpid [round trips] [seconds]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "bench/scpid/Vxi11RoundTrip.h"
#include "device/hid/sim/SimulatedBackend.h"
#include "protocol/GeneratorIdentity.h"
#include "protocol/GeneratorReading.h"
#include "scpid/ScpiDaemon.h"

namespace {

using Clock = std::chrono::steady_clock;

int connectTo(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    std::perror("connect");
    std::exit(1);
  }
  return fd;
}

// One line out, one line back.
void exchange(int fd, const std::string& line) {
  ::send(fd, line.data(), line.size(), MSG_NOSIGNAL);
  char buffer[256];
  for (;;) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) {
      std::fprintf(stderr, "the server closed the connection\n");
      std::exit(1);
    }
    if (buffer[n - 1] == '\n') {
      return;
    }
  }
}

// The floor: a bare echo server on one poll loop.
class EchoServer {
 public:
  EchoServer() {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listenFd_, 16);
    socklen_t length = sizeof address;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~EchoServer() {
    stop_ = true;
    thread_.join();
    ::close(listenFd_);
  }
  std::uint16_t port = 0;

 private:
  void serve() {
    std::vector<pollfd> fds{{listenFd_, POLLIN, 0}};
    while (!stop_) {
      if (::poll(fds.data(), fds.size(), 100) <= 0) {
        continue;
      }
      for (std::size_t i = 1; i < fds.size(); ++i) {
        if (fds[i].revents == 0) {
          continue;
        }
        char buffer[4096];
        const ssize_t n = ::recv(fds[i].fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
          ::close(fds[i].fd);
          fds.erase(fds.begin() + static_cast<long>(i));
          --i;
          continue;
        }
        ::send(fds[i].fd, buffer, static_cast<std::size_t>(n), MSG_NOSIGNAL);
      }
      if ((fds[0].revents & POLLIN) != 0) {
        const int client = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        const int on = 1;
        ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        fds.push_back({client, POLLIN, 0});
      }
    }
    for (std::size_t i = 1; i < fds.size(); ++i) {
      ::close(fds[i].fd);
    }
  }
  int listenFd_ = -1;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

struct Spread {
  double medianUs;
  double p99Us;
};

Spread spreadOf(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return {times[times.size() / 2], times[std::min(times.size() - 1, times.size() * 99 / 100)]};
}

// The daemon's round trips and the echo's in alternating blocks, from one client thread: the
// floor is measured under the same load and the same placement of threads on cores as the
// daemon, moment by moment, not in a phase of its own that the machine may treat otherwise (a
// busy machine's wake-ups alone move a loopback round trip between about 12 and 60 us).
std::pair<Spread, Spread> interleaved(int count, const std::function<void()>& daemonTrip,
                                      const std::function<void()>& echoTrip) {
  constexpr int Block = 50;
  for (int i = 0; i < count / 10; ++i) {
    daemonTrip();  // warm-up
    echoTrip();
  }
  std::vector<double> daemonTimes;
  std::vector<double> echoTimes;
  const auto timeBlock = [](int trips, const std::function<void()>& trip,
                            std::vector<double>& times) {
    for (int i = 0; i < trips; ++i) {
      const auto started = Clock::now();
      trip();
      times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - started).count());
    }
  };
  for (int done = 0; done < count; done += Block) {
    const int trips = std::min(Block, count - done);
    timeBlock(trips, daemonTrip, daemonTimes);
    timeBlock(trips, echoTrip, echoTimes);
  }
  return {spreadOf(std::move(daemonTimes)), spreadOf(std::move(echoTimes))};
}

std::pair<Spread, Spread> interleavedRoundTrips(std::uint16_t daemonPort, std::uint16_t echoPort,
                                                const std::string& line, int count) {
  const int daemonFd = connectTo(daemonPort);
  const int echoFd = connectTo(echoPort);
  const auto spreads = interleaved(
      count, [&] { exchange(daemonFd, line); }, [&] { exchange(echoFd, line); });
  ::close(daemonFd);
  ::close(echoFd);
  return spreads;
}

// The line over VXI-11 (one link, then a device_write and a device_read a round) beside the echo
// of the same records' bytes.
std::pair<Spread, Spread> interleavedVxi11RoundTrips(std::uint16_t corePort, std::uint16_t echoPort,
                                                     const std::string& line, int count) {
  Vxi11RoundTrip vxi11(corePort, line);
  if (const std::string answer = vxi11.round(); answer != "1\n") {
    std::fprintf(stderr, "tivolan_bench_scpid: VXI-11 answered '%s', not 1\n", answer.c_str());
    std::exit(1);
  }
  const int echoFd = connectTo(echoPort);
  const auto spreads = interleaved(
      count, [&] { vxi11.round(); }, [&] { vxi11.echoRound(echoFd); });
  ::close(echoFd);
  return spreads;
}

double queriesPerSecond(std::uint16_t port, int clients, double seconds) {
  std::atomic<long> answered{0};
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c) {
    threads.emplace_back([&] {
      const int fd = connectTo(port);
      while (!stop) {
        exchange(fd, "SOUR2:FREQ?\n");
        ++answered;
      }
      ::close(fd);
    });
  }
  const auto started = Clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  stop = true;
  for (auto& thread : threads) {
    thread.join();
  }
  return static_cast<double>(answered) /
         std::chrono::duration<double>(Clock::now() - started).count();
}

// The daemon's rate and the echo's, each over `seconds`, taken in alternating slices for the
// same reason as the round trips.
std::pair<double, double> interleavedQueriesPerSecond(std::uint16_t daemonPort,
                                                      std::uint16_t echoPort, int clients,
                                                      double seconds) {
  constexpr int Slices = 6;
  double daemonSum = 0.0;
  double echoSum = 0.0;
  for (int slice = 0; slice < Slices; ++slice) {
    daemonSum += queriesPerSecond(daemonPort, clients, seconds / Slices);
    echoSum += queriesPerSecond(echoPort, clients, seconds / Slices);
  }
  return {daemonSum / Slices, echoSum / Slices};
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 5000;
  const double seconds = argc > 2 ? std::atof(argv[2]) : 3.0;

  hid::SimulatedBackend sim;
  hid::SimulatedBackend::DeviceProfile generator;
  generator.vendorId = GenVendorId;
  generator.productId = GenProductId;
  generator.productString = u"Quorvel Tivolan DDS Generator";
  generator.echo = true;
  BothGenerators start;
  start[1] = panelStartupSettings(1);
  start[2] = panelStartupSettings(2);
  const TReportBuffer report = outputReport(start);
  generator.inputReportOnRequest = std::vector<std::uint8_t>(report.begin(), report.end());
  const auto id = sim.plug(generator);

  struct Started {
    MainLoop* loop;
    std::uint16_t port;
    std::uint16_t corePort;
  };
  std::promise<Started> started;
  auto ready = started.get_future();
  std::thread daemonThread([&] {
    MainLoop loop(makeSystemWaiter(StopSignals::Leave));
    ScpiDaemon daemon(loop, sim.sharedHandle(), sim.makeChangeSource(),
                      scpi::Identity{"Quorvel", "Tivolan DDS Generator", "0", "bench"},
                      [](const std::string&) {});
    [[maybe_unused]] const auto listened = daemon.listen(ListenAddress{"127.0.0.1", false, 0});
    // VXI-11 with a port mapper of its own on any port: the bench talks to the core channel.
    [[maybe_unused]] const auto served =
        daemon.serveVxi11(Vxi11Settings{ListenAddress{"127.0.0.1", false, 0}, 0, std::nullopt});
    started.set_value({&loop, daemon.port(), daemon.vxi11().corePort()});
    loop.run();
  });
  const auto [loop, port, corePort] = ready.get();
  // The first rescan binds the generator: wait until a query is answered from it.
  {
    const int fd = connectTo(port);
    exchange(fd, "*TST?\n");
    ::close(fd);
  }

  EchoServer echo;
  const auto [daemonTrip, echoTrip] =
      interleavedRoundTrips(port, echo.port, "SOUR1:FREQ 440;*OPC?\n", count);
  const auto [vxi11Trip, vxi11EchoTrip] =
      interleavedVxi11RoundTrips(corePort, echo.port, "SOUR1:FREQ 440;*OPC?\n", count);
  const auto [qps1, echo1] = interleavedQueriesPerSecond(port, echo.port, 1, seconds);
  const auto [qps8, echo8] = interleavedQueriesPerSecond(port, echo.port, 8, seconds);

  std::printf("| Figure | tivolan-scpid | bare TCP echo (floor) | ratio |\n|---|---:|---:|---:|\n");
  std::printf("| SOUR1:FREQ 440;*OPC? round trip, median (us) | %.1f | %.1f | %.2fx |\n",
              daemonTrip.medianUs, echoTrip.medianUs, daemonTrip.medianUs / echoTrip.medianUs);
  std::printf("| SOUR1:FREQ 440;*OPC? round trip, p99 (us) | %.1f | %.1f | %.2fx |\n",
              daemonTrip.p99Us, echoTrip.p99Us, daemonTrip.p99Us / echoTrip.p99Us);
  std::printf(
      "| SOUR1:FREQ 440;*OPC? over VXI-11 (device_write, device_read), median (us) | %.1f "
      "| %.1f | %.2fx |\n",
      vxi11Trip.medianUs, vxi11EchoTrip.medianUs, vxi11Trip.medianUs / vxi11EchoTrip.medianUs);
  std::printf("| SOUR1:FREQ 440;*OPC? over VXI-11, p99 (us) | %.1f | %.1f | %.2fx |\n",
              vxi11Trip.p99Us, vxi11EchoTrip.p99Us, vxi11Trip.p99Us / vxi11EchoTrip.p99Us);
  std::printf("| SOUR2:FREQ? queries/s, 1 client | %.0f | %.0f | %.2fx |\n", qps1, echo1,
              qps1 / echo1);
  std::printf("| SOUR2:FREQ? queries/s, 8 clients | %.0f | %.0f | %.2fx |\n", qps8, echo8,
              qps8 / echo8);
  std::printf("(%d round trips; %.1f s per rate; %zu reports written to the generator)\n", count,
              seconds, sim.writesTo(id).size());

  loop->post([loop = loop] { loop->stop(); });
  daemonThread.join();
  return 0;
}

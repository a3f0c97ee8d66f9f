// Windows: WSAPoll for the watched sockets, with a loopback datagram socket of the waiter's own to
// be woken (WSAPoll waits for sockets alone), and the console's Ctrl-C, Ctrl-Break and close
// (SetConsoleCtrlHandler) turned into a number and a wake-up, as SIGINT and SIGTERM are on Linux.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "loop/Waiter.h"

namespace {

// MinGW's C library numbers Ctrl-Break SIGBREAK; a console closing, a logoff or a shutdown is
// the system asking the program to end, SIGTERM's meaning.
constexpr int CtrlBreakSignal = 21;

// The console's handler runs on a thread of the system's; these are written by it and the one
// catching waiter alone.
std::atomic<int> interruptSignal{0};
std::atomic<SOCKET> wakeSocket{INVALID_SOCKET};
// Until the catching waiter is gone: the system ends the process as soon as the handler returns
// from a close, logoff or shutdown event, so the handler holds it while the program ends.
std::mutex endedMutex;
std::condition_variable endedChanged;
bool catchingWaiterGone = false;
// The system allows a handler five seconds for these events; the program's end takes less.
constexpr std::chrono::seconds CloseGrace{4};

void sendWakeUp(SOCKET socket) {
  const char one = 1;
  // A datagram already waiting wakes the loop as well: a full queue does not matter.
  ::send(socket, &one, 1, 0);
}

BOOL WINAPI onConsoleEvent(DWORD event) {
  const bool ending =
      event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
  const int signal = event == CTRL_C_EVENT       ? SIGINT
                     : event == CTRL_BREAK_EVENT ? CtrlBreakSignal
                     : ending                    ? SIGTERM
                                                 : 0;
  if (signal == 0) {
    return FALSE;
  }
  interruptSignal.store(signal);
  const SOCKET socket = wakeSocket.load();
  if (socket != INVALID_SOCKET) {
    sendWakeUp(socket);
  }
  if (ending) {
    std::unique_lock lock(endedMutex);
    endedChanged.wait_for(lock, CloseGrace, [] { return catchingWaiterGone; });
  }
  return TRUE;
}

SHORT pollEventsOf(short events) {
  SHORT polled = 0;
  if ((events & ReadyToRead) != 0) {
    polled |= POLLRDNORM;
  }
  if ((events & ReadyToWrite) != 0) {
    polled |= POLLWRNORM;
  }
  return polled;
}

short readyOf(SHORT revents) {
  short ready = 0;
  if ((revents & (POLLRDNORM | POLLRDBAND)) != 0) {
    ready |= ReadyToRead;
  }
  if ((revents & POLLWRNORM) != 0) {
    ready |= ReadyToWrite;
  }
  if ((revents & (POLLERR | POLLNVAL)) != 0) {
    ready |= ReadyFailed;
  }
  if ((revents & POLLHUP) != 0) {
    ready |= ReadyHungUp;
  }
  return ready;
}

class WindowsWaiter final : public Waiter {
 public:
  explicit WindowsWaiter(StopSignals signals) : catching_(signals == StopSignals::Catch) {
    WSADATA data{};
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) {
      throw std::runtime_error("Winsock 2.2 is not there (WSAStartup failed)");
    }
    // A datagram socket on the loopback address, connected to itself: wake() sends it a byte.
    wake_ = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_in self{};
    self.sin_family = AF_INET;
    self.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof self;
    u_long nonBlocking = 1;
    if (wake_ == INVALID_SOCKET ||
        ::bind(wake_, reinterpret_cast<const sockaddr*>(&self), sizeof self) != 0 ||
        ::getsockname(wake_, reinterpret_cast<sockaddr*>(&self), &length) != 0 ||
        ::connect(wake_, reinterpret_cast<const sockaddr*>(&self), sizeof self) != 0 ||
        ioctlsocket(wake_, FIONBIO, &nonBlocking) != 0) {
      if (wake_ != INVALID_SOCKET) {
        ::closesocket(wake_);
      }
      WSACleanup();
      throw std::runtime_error("cannot make the loop's wake-up socket on 127.0.0.1");
    }
    SetHandleInformation(reinterpret_cast<HANDLE>(wake_), HANDLE_FLAG_INHERIT, 0);
    if (catching_) {
      wakeSocket.store(wake_);
      {
        std::lock_guard lock(endedMutex);
        catchingWaiterGone = false;
      }
      SetConsoleCtrlHandler(onConsoleEvent, TRUE);
    }
  }

  ~WindowsWaiter() override {
    if (catching_) {
      wakeSocket.store(INVALID_SOCKET);
      {
        std::lock_guard lock(endedMutex);
        catchingWaiterGone = true;
      }
      endedChanged.notify_all();
    }
    ::closesocket(wake_);
    WSACleanup();
  }

  WindowsWaiter(const WindowsWaiter&) = delete;
  WindowsWaiter& operator=(const WindowsWaiter&) = delete;

  void wait(const std::vector<WaitFor>& fds, Clock::time_point deadline,
            std::vector<Ready>& ready) override {
    ready.clear();
    polled_.clear();
    polled_.push_back({wake_, POLLRDNORM, 0});
    for (const WaitFor& watched : fds) {
      polled_.push_back({static_cast<SOCKET>(watched.fd), pollEventsOf(watched.events), 0});
    }
    // WSAPoll counts milliseconds: a wait is rounded up, so that a deadline is not met early and
    // waited for again and again.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    const int timeout = static_cast<int>(
        std::clamp<std::int64_t>(left.count(), 0, std::numeric_limits<int>::max()));
    const int found = WSAPoll(polled_.data(), static_cast<ULONG>(polled_.size()), timeout);
    if (found == SOCKET_ERROR) {
      throw std::runtime_error(std::string("WSAPoll failed (Winsock error ")
                                   .append(std::to_string(WSAGetLastError()))
                                   .append(")"));
    }
    if (found == 0) {
      return;
    }
    if ((polled_[0].revents & POLLRDNORM) != 0) {
      char drained[64];
      while (::recv(wake_, drained, sizeof drained, 0) > 0) {
      }
    }
    for (std::size_t i = 1; i < polled_.size(); ++i) {
      if (polled_[i].revents != 0) {
        ready.push_back({static_cast<int>(polled_[i].fd), readyOf(polled_[i].revents)});
      }
    }
  }

  void wake() override { sendWakeUp(wake_); }

  int interruptedBy() const override { return catching_ ? interruptSignal.load() : 0; }

 private:
  bool catching_;
  SOCKET wake_ = INVALID_SOCKET;
  // The sockets of the wait in progress, the wake-up's first; kept for the next wait's room.
  std::vector<WSAPOLLFD> polled_;
};

}  // namespace

std::unique_ptr<Waiter> makeSystemWaiter(StopSignals signals) {
  return std::make_unique<WindowsWaiter>(signals);
}

std::string stopSignalName(int signal) {
  switch (signal) {
    case SIGINT:
      return "Ctrl-C";
    case CtrlBreakSignal:
      return "Ctrl-Break";
    case SIGTERM:
      return "the console's closing or the session's end";
    default:
      return std::string("signal ").append(std::to_string(signal));
  }
}

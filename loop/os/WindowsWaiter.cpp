// Windows: WSAPoll for the watched sockets, with a loopback datagram socket of the waiter's own to
// be woken (WSAPoll waits for sockets alone; without a loopback interface, short slices and a
// condition variable instead), and the console's Ctrl-C, Ctrl-Break and close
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
// How often a wait without a wake-up socket looks at the wake-up flag and the stop signal.
constexpr std::chrono::milliseconds WakeUpLook{20};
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
      // No loopback interface (a machine whose network is down, a bare VM): the waits look at
      // the wake-up flag between short slices instead.
      if (wake_ != INVALID_SOCKET) {
        ::closesocket(wake_);
        wake_ = INVALID_SOCKET;
      }
    } else {
      SetHandleInformation(reinterpret_cast<HANDLE>(wake_), HANDLE_FLAG_INHERIT, 0);
    }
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
      // Ctrl-C ends the program as it does without a loop; a handler already called goes on.
      SetConsoleCtrlHandler(onConsoleEvent, FALSE);
      wakeSocket.store(INVALID_SOCKET);
      {
        std::lock_guard lock(endedMutex);
        catchingWaiterGone = true;
      }
      endedChanged.notify_all();
    }
    if (wake_ != INVALID_SOCKET) {
      ::closesocket(wake_);
    }
    WSACleanup();
  }

  WindowsWaiter(const WindowsWaiter&) = delete;
  WindowsWaiter& operator=(const WindowsWaiter&) = delete;

  void wait(const std::vector<WaitFor>& fds, Clock::time_point deadline,
            std::vector<Ready>& ready) override {
    ready.clear();
    polled_.clear();
    if (wake_ == INVALID_SOCKET) {
      waitInSlices(fds, deadline, ready);
      return;
    }
    polled_.push_back({wake_, POLLRDNORM, 0});
    for (const WaitFor& watched : fds) {
      polled_.push_back({static_cast<SOCKET>(watched.fd), pollEventsOf(watched.events), 0});
    }
    const int found = poll(millisecondsUntil(deadline));
    if (found == 0) {
      return;
    }
    if ((polled_[0].revents & POLLRDNORM) != 0) {
      char drained[64];
      while (::recv(wake_, drained, sizeof drained, 0) > 0) {
      }
    }
    collectReady(1, ready);
  }

  void wake() override {
    if (wake_ != INVALID_SOCKET) {
      sendWakeUp(wake_);
      return;
    }
    // Notified under the lock: the waiter, and so its owner, cannot go before this is done.
    std::lock_guard lock(wokenMutex_);
    woken_ = true;
    wokenChanged_.notify_all();
  }

  int interruptedBy() const override { return catching_ ? interruptSignal.load() : 0; }

 private:
  // WSAPoll counts milliseconds: a wait is rounded up, so that a deadline is not met early and
  // waited for again and again.
  static int millisecondsUntil(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(
        std::clamp<std::int64_t>(left.count(), 0, std::numeric_limits<int>::max()));
  }

  int poll(int timeout) {
    const int found = WSAPoll(polled_.data(), static_cast<ULONG>(polled_.size()), timeout);
    if (found == SOCKET_ERROR) {
      throw std::runtime_error(std::string("WSAPoll failed (Winsock error ")
                                   .append(std::to_string(WSAGetLastError()))
                                   .append(")"));
    }
    return found;
  }

  void collectReady(std::size_t first, std::vector<Ready>& ready) const {
    for (std::size_t i = first; i < polled_.size(); ++i) {
      if (polled_[i].revents != 0) {
        ready.push_back({static_cast<int>(polled_[i].fd), readyOf(polled_[i].revents)});
      }
    }
  }

  // Without a wake-up socket: the sockets (WSAPoll takes none alone) or a condition variable, a
  // slice at a time, with the wake-up flag and a stop signal looked at between two slices.
  void waitInSlices(const std::vector<WaitFor>& fds, Clock::time_point deadline,
                    std::vector<Ready>& ready) {
    for (const WaitFor& watched : fds) {
      polled_.push_back({static_cast<SOCKET>(watched.fd), pollEventsOf(watched.events), 0});
    }
    std::unique_lock lock(wokenMutex_);
    while (!woken_ && !interrupted() && Clock::now() < deadline) {
      const auto sliceEnd = std::min(deadline, Clock::now() + WakeUpLook);
      if (polled_.empty()) {
        wokenChanged_.wait_until(lock, sliceEnd);
        continue;
      }
      lock.unlock();
      const int found = poll(millisecondsUntil(sliceEnd));
      lock.lock();
      if (found > 0) {
        collectReady(0, ready);
        break;
      }
    }
    woken_ = false;
  }

  bool catching_;
  SOCKET wake_ = INVALID_SOCKET;
  std::mutex wokenMutex_;
  std::condition_variable wokenChanged_;
  bool woken_ = false;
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

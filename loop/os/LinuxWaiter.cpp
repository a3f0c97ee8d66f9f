// Linux: ppoll for the descriptors and a nanosecond deadline, an eventfd to be woken, and
// SIGINT/SIGTERM turned into a number and a wake-up.
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <string>
#include <vector>

#include "loop/Waiter.h"

namespace {

static_assert(ReadyToRead == POLLIN && ReadyToWrite == POLLOUT && ReadyFailed == POLLERR &&
              ReadyHungUp == POLLHUP);

constexpr unsigned long TimerSlackNs = 1000;

// A signal handler reaches only what is global; these are written by it and the one catching
// waiter alone.
std::atomic<int> interruptSignal{0};
std::atomic<int> wakeFd{-1};

extern "C" void onInterrupt(int signal) {
  interruptSignal.store(signal);
  const int fd = wakeFd.load();
  if (fd >= 0) {
    const std::uint64_t one = 1;
    // write() is async-signal-safe; a full counter already wakes, so the result does not matter.
    [[maybe_unused]] const auto written = ::write(fd, &one, sizeof one);
  }
}

class LinuxWaiter final : public Waiter {
 public:
  explicit LinuxWaiter(StopSignals signals)
      : eventFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
        catching_(signals == StopSignals::Catch) {
    if (eventFd_ < 0) {
      throw std::runtime_error("eventfd failed");
    }
    // A sweep's deadlines want the wake-up on time: the default slack lets the kernel defer a
    // timed wait by 50 us to batch wake-ups.
    ::prctl(PR_SET_TIMERSLACK, TimerSlackNs);
    if (!catching_) {
      return;
    }
    wakeFd.store(eventFd_);
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
  }

  ~LinuxWaiter() override {
    if (catching_) {
      wakeFd.store(-1);
    }
    ::close(eventFd_);
  }

  LinuxWaiter(const LinuxWaiter&) = delete;
  LinuxWaiter& operator=(const LinuxWaiter&) = delete;

  void wait(const std::vector<WaitFor>& fds, Clock::time_point deadline,
            std::vector<Ready>& ready) override {
    ready.clear();
    polled_.clear();
    polled_.push_back({eventFd_, POLLIN, 0});
    for (const WaitFor& watched : fds) {
      polled_.push_back({watched.fd, watched.events, 0});
    }
    const auto left = deadline - Clock::now();
    const auto ns = std::max<std::int64_t>(
        0, std::chrono::duration_cast<std::chrono::nanoseconds>(left).count());
    timespec timeout{static_cast<std::time_t>(ns / 1'000'000'000),
                     static_cast<long>(ns % 1'000'000'000)};
    const int found = ::ppoll(polled_.data(), polled_.size(), &timeout, nullptr);
    if (found < 0 && errno != EINTR) {
      throw std::runtime_error("ppoll failed");
    }
    if (found <= 0) {
      return;  // the deadline, or a signal (EINTR), which set its number
    }
    if ((polled_[0].revents & POLLIN) != 0) {
      std::uint64_t count = 0;
      [[maybe_unused]] const auto read = ::read(eventFd_, &count, sizeof count);
    }
    for (std::size_t i = 1; i < polled_.size(); ++i) {
      if (polled_[i].revents != 0) {
        ready.push_back({polled_[i].fd, polled_[i].revents});
      }
    }
  }

  void wake() override {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(eventFd_, &one, sizeof one);
  }

  int interruptedBy() const override { return catching_ ? interruptSignal.load() : 0; }

 private:
  int eventFd_;
  bool catching_;
  // The descriptors of the wait in progress, the wake-up's first; kept for the next wait's room.
  std::vector<pollfd> polled_;
};

}  // namespace

std::unique_ptr<Waiter> makeSystemWaiter(StopSignals signals) {
  return std::make_unique<LinuxWaiter>(signals);
}

std::string stopSignalName(int signal) {
  return ::strsignal(signal);
}

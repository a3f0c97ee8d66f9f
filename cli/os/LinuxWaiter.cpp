// Linux: ppoll for the udev monitor and a nanosecond deadline, an eventfd to be woken, and
// SIGINT/SIGTERM turned into a flag and a wake-up.
#include <poll.h>
#include <sys/prctl.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <stdexcept>

#include "cli/Waiter.h"

namespace {

constexpr unsigned long TimerSlackNs = 1000;

std::atomic<bool> interruptRequested{false};
std::atomic<int> wakeFd{-1};

extern "C" void onInterrupt(int /*signal*/) {
  interruptRequested.store(true);
  const int fd = wakeFd.load();
  if (fd >= 0) {
    const std::uint64_t one = 1;
    // write() is async-signal-safe; a full counter already wakes, so the result does not matter.
    [[maybe_unused]] const auto written = ::write(fd, &one, sizeof one);
  }
}

class LinuxWaiter final : public Waiter {
 public:
  LinuxWaiter() : eventFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (eventFd_ < 0) {
      throw std::runtime_error("eventfd failed");
    }
    wakeFd.store(eventFd_);
    // A sweep's deadlines want the wake-up on time: the default slack lets the kernel defer a
    // timed wait by 50 us to batch wake-ups.
    ::prctl(PR_SET_TIMERSLACK, TimerSlackNs);
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
  }

  ~LinuxWaiter() override {
    wakeFd.store(-1);
    ::close(eventFd_);
  }

  LinuxWaiter(const LinuxWaiter&) = delete;
  LinuxWaiter& operator=(const LinuxWaiter&) = delete;

  std::vector<int> wait(const std::vector<int>& fds, Clock::time_point deadline) override {
    std::vector<pollfd> polled;
    polled.push_back({eventFd_, POLLIN, 0});
    for (const int fd : fds) {
      polled.push_back({fd, POLLIN, 0});
    }
    const auto left = deadline - Clock::now();
    const auto ns = std::max<std::int64_t>(
        0, std::chrono::duration_cast<std::chrono::nanoseconds>(left).count());
    timespec timeout{static_cast<std::time_t>(ns / 1'000'000'000),
                     static_cast<long>(ns % 1'000'000'000)};
    const int ready = ::ppoll(polled.data(), polled.size(), &timeout, nullptr);
    std::vector<int> readable;
    if (ready <= 0) {
      return readable;  // the deadline, or a signal (EINTR), which set its flag
    }
    if ((polled[0].revents & POLLIN) != 0) {
      std::uint64_t count = 0;
      [[maybe_unused]] const auto read = ::read(eventFd_, &count, sizeof count);
    }
    for (std::size_t i = 1; i < polled.size(); ++i) {
      if ((polled[i].revents & (POLLIN | POLLERR | POLLHUP)) != 0) {
        readable.push_back(polled[i].fd);
      }
    }
    return readable;
  }

  void wake() override {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(eventFd_, &one, sizeof one);
  }

  bool interrupted() const override { return interruptRequested.load(); }

 private:
  int eventFd_;
};

}  // namespace

std::unique_ptr<Waiter> makeSystemWaiter() {
  return std::make_unique<LinuxWaiter>();
}

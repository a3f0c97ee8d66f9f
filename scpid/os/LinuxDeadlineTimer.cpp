// Linux: a timerfd, watched by the loop like any socket.
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include "scpid/os/DeadlineTimer.h"

namespace {

class LinuxDeadlineTimer final : public DeadlineTimer {
 public:
  LinuxDeadlineTimer(MainLoop& loop, int fd, std::function<void()> onDue)
      : loop_(loop), fd_(fd), onDue_(std::move(onDue)) {
    // The handler captures this object, so it must stay at one address for as long as the loop
    // watches the descriptor.
    loop_.watch(fd_, ReadyToRead, [this](short) {
      std::uint64_t expirations = 0;
      // A timerfd stays readable until its count of expirations is read, so without this read it
      // would go on reporting itself ready.
      [[maybe_unused]] const ssize_t got = ::read(fd_, &expirations, sizeof expirations);
      onDue_();
    });
  }
  ~LinuxDeadlineTimer() override {
    // Unwatched first: once closed, the same number may go to the next descriptor opened.
    loop_.unwatch(fd_);
    ::close(fd_);
  }
  LinuxDeadlineTimer(const LinuxDeadlineTimer&) = delete;
  LinuxDeadlineTimer& operator=(const LinuxDeadlineTimer&) = delete;

  void setFor(std::optional<Clock::time_point> when) override {
    // The interval stays zero, so the timer fires once; without a time the rest stays zero too,
    // which disarms it.
    itimerspec armed{};
    if (when) {
      // At least a nanosecond: a zero time disarms the timer.
      const auto left =
          std::max(std::chrono::nanoseconds(1),
                   std::chrono::duration_cast<std::chrono::nanoseconds>(*when - Clock::now()));
      // With 1.5 s left this gives 1 and 500,000,000; a time past gives 0 and 1.
      armed.it_value.tv_sec = static_cast<time_t>(left.count() / 1'000'000'000);
      armed.it_value.tv_nsec = static_cast<long>(left.count() % 1'000'000'000);
    }
    ::timerfd_settime(fd_, 0, &armed, nullptr);
  }

 private:
  MainLoop& loop_;
  int fd_;
  std::function<void()> onDue_;
};

}  // namespace

std::unique_ptr<DeadlineTimer> makeDeadlineTimer(MainLoop& loop, std::function<void()> onDue) {
  const int fd = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  if (fd < 0) {
    return nullptr;
  }
  return std::make_unique<LinuxDeadlineTimer>(loop, fd, std::move(onDue));
}

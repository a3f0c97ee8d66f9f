#include "scpid/PollLoop.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>

namespace {

int millisecondsUntil(PollLoop::Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - PollLoop::Clock::now());
  return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, 60'000));
}

}  // namespace

PollLoop::PollLoop() : wakeFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (wakeFd_ < 0) {
    throw std::system_error(errno, std::generic_category(), "eventfd");
  }
}

PollLoop::~PollLoop() {
  std::lock_guard lock(mutex_);
  ::close(wakeFd_);
}

void PollLoop::post(std::function<void()> fn) {
  // The wake-up is written under the lock: the loop cannot run fn, and so cannot end and close
  // the eventfd because of it, before the write is done.
  std::lock_guard lock(mutex_);
  posted_.push_back(std::move(fn));
  const std::uint64_t one = 1;
  // A full counter still wakes the loop, so a failed write loses nothing.
  [[maybe_unused]] const auto written = ::write(wakeFd_, &one, sizeof one);
}

void PollLoop::watchReadable(int fd, std::function<void()> onReadable) {
  watch(fd, POLLIN, [onReadable = std::move(onReadable)](short) { onReadable(); });
}

void PollLoop::every(std::chrono::milliseconds period, std::function<void()> onTick) {
  tickers_.push_back({period, Clock::now() + period, std::move(onTick)});
}

void PollLoop::watch(int fd, short events, std::function<void(short revents)> onReady) {
  watches_[fd] = Watch{events, std::move(onReady)};
}

void PollLoop::unwatch(int fd) {
  watches_.erase(fd);
}

void PollLoop::runPosted() {
  for (;;) {
    std::function<void()> fn;
    {
      std::lock_guard lock(mutex_);
      if (posted_.empty()) {
        return;
      }
      fn = std::move(posted_.front());
      posted_.pop_front();
    }
    fn();
  }
}

void PollLoop::drainWakeUps() {
  std::uint64_t count = 0;
  [[maybe_unused]] const auto got = ::read(wakeFd_, &count, sizeof count);
}

void PollLoop::runDueTickers() {
  const auto now = Clock::now();
  for (std::size_t i = 0; i < tickers_.size(); ++i) {
    if (tickers_[i].next <= now) {
      tickers_[i].next = now + tickers_[i].period;
      const auto onTick = tickers_[i].onTick;  // a tick may add tickers
      onTick();
    }
  }
}

void PollLoop::run() {
  stopping_ = false;
  while (!stopping_) {
    runPosted();
    runDueTickers();
    if (stopping_) {
      break;
    }
    auto wakeAt = Clock::now() + std::chrono::hours(1);
    for (const auto& ticker : tickers_) {
      wakeAt = std::min(wakeAt, ticker.next);
    }
    std::vector<pollfd> polled{{wakeFd_, POLLIN, 0}};
    for (const auto& [fd, watch] : watches_) {
      polled.push_back({fd, watch.events, 0});
    }
    const int ready = ::poll(polled.data(), polled.size(), millisecondsUntil(wakeAt));
    if (ready < 0 && errno != EINTR) {
      throw std::system_error(errno, std::generic_category(), "poll");
    }
    if (ready <= 0) {
      continue;
    }
    if ((polled[0].revents & POLLIN) != 0) {
      drainWakeUps();
    }
    for (std::size_t i = 1; i < polled.size(); ++i) {
      if (polled[i].revents == 0) {
        continue;
      }
      // A handler may have unwatched this descriptor, or closed it and another taken its number.
      const auto found = watches_.find(polled[i].fd);
      if (found == watches_.end() || found->second.events != polled[i].events) {
        continue;
      }
      const auto onReady = found->second.onReady;
      onReady(polled[i].revents);
    }
  }
}

bool PollLoop::serveHandOversUntil(Clock::time_point deadline, const std::function<bool()>& done) {
  for (;;) {
    runPosted();
    if (done() || Clock::now() >= deadline) {
      return done();
    }
    pollfd woken{wakeFd_, POLLIN, 0};
    if (::poll(&woken, 1, millisecondsUntil(deadline)) > 0) {
      drainWakeUps();
    }
  }
}

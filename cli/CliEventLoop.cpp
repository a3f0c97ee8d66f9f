#include "cli/CliEventLoop.h"

#include <algorithm>
#include <utility>

CliEventLoop::CliEventLoop(std::unique_ptr<Waiter> waiter) : waiter_(std::move(waiter)) {}

void CliEventLoop::post(std::function<void()> fn) {
  {
    std::lock_guard lock(mutex_);
    posted_.push_back(std::move(fn));
  }
  waiter_->wake();
}

void CliEventLoop::watchReadable(int fd, std::function<void()> onReadable) {
  watches_.push_back({fd, std::move(onReadable)});
}

void CliEventLoop::every(std::chrono::milliseconds period, std::function<void()> onTick) {
  tickers_.push_back({period, Clock::now() + period, std::move(onTick)});
}

bool CliEventLoop::runPosted() {
  bool ran = false;
  for (;;) {
    std::function<void()> fn;
    {
      std::lock_guard lock(mutex_);
      if (posted_.empty()) {
        return ran;
      }
      fn = std::move(posted_.front());
      posted_.pop_front();
    }
    fn();
    ran = true;
  }
}

void CliEventLoop::runDueTickers() {
  const auto now = Clock::now();
  for (std::size_t i = 0; i < tickers_.size(); ++i) {
    if (tickers_[i].next <= now) {
      tickers_[i].next = now + tickers_[i].period;
      const auto onTick = tickers_[i].onTick;  // a tick may add tickers
      onTick();
    }
  }
}

void CliEventLoop::runPending() {
  runPosted();
  runDueTickers();
}

bool CliEventLoop::runUntil(Clock::time_point deadline, const std::function<bool()>& done) {
  for (;;) {
    runPending();
    if (done() || waiter_->interrupted() || Clock::now() >= deadline) {
      return done();
    }
    auto wakeAt = deadline;
    for (const auto& ticker : tickers_) {
      wakeAt = std::min(wakeAt, ticker.next);
    }
    std::vector<int> fds;
    for (const auto& watch : watches_) {
      fds.push_back(watch.fd);
    }
    for (const int fd : waiter_->wait(fds, wakeAt)) {
      for (std::size_t i = 0; i < watches_.size(); ++i) {
        if (watches_[i].fd == fd) {
          const auto onReadable = watches_[i].onReadable;
          onReadable();
        }
      }
    }
  }
}

// An event loop that tests drive by hand: post() from any thread, runPending() on the thread that
// plays the window's.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include "device/hid/EventLoop.h"

namespace hid::test {

class ManualEventLoop : public EventLoop {
 public:
  void post(std::function<void()> fn) override {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(fn));
    }
    posted_.notify_all();
  }

  void watchReadable(int, std::function<void()> onReadable) override {
    readableWatchers_.push_back(std::move(onReadable));
  }

  void every(std::chrono::milliseconds, std::function<void()> onTick) override {
    tickers_.push_back(std::move(onTick));
  }

  // Runs queued calls, including those posted meanwhile, until the queue is empty. Returns how
  // many ran.
  std::size_t runPending() {
    std::size_t ran = 0;
    while (auto fn = takeOne()) {
      fn();
      ++ran;
    }
    return ran;
  }

  // Waits up to `timeout` for a call to be queued, then runs what is pending. Returns how many ran.
  std::size_t waitAndRun(std::chrono::milliseconds timeout) {
    {
      std::unique_lock lock(mutex_);
      posted_.wait_for(lock, timeout, [this] { return !queue_.empty(); });
    }
    return runPending();
  }

  // Processes messages until done() holds or `timeout` passes; returns done().
  bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
      if (std::chrono::steady_clock::now() >= deadline) {
        return false;
      }
      waitAndRun(std::chrono::milliseconds(5));
    }
    return true;
  }

  std::size_t queued() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
  }

  // Plays the system: as if each watched socket had become readable / each timer had fired.
  void fireReadable() {
    for (auto& watcher : readableWatchers_) {
      watcher();
    }
  }
  void fireTicks() {
    for (auto& ticker : tickers_) {
      ticker();
    }
  }

 private:
  std::function<void()> takeOne() {
    std::lock_guard lock(mutex_);
    if (queue_.empty()) {
      return {};
    }
    auto fn = std::move(queue_.front());
    queue_.pop_front();
    return fn;
  }

  mutable std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<std::function<void()>> queue_;
  std::vector<std::function<void()>> readableWatchers_;
  std::vector<std::function<void()>> tickers_;
};

}  // namespace hid::test

// Fails the test run when a step does not finish in time: a deadlocked check-in never returns, so
// the test itself cannot report it. The limit bounds a deadlock, not speed: a long test that calls
// progress() after each step is stopped only when no step ends within the limit, so a slow or
// busy machine makes it slower, never red.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace hid::test {

class Watchdog {
 public:
  Watchdog(std::string what, std::chrono::seconds limit)
      : what_(std::move(what)), thread_([this, limit] { watch(limit); }) {}

  ~Watchdog() {
    {
      std::lock_guard lock(mutex_);
      disarmed_ = true;
    }
    disarmed_changed_.notify_all();
    thread_.join();
  }

  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

  // A step has ended: the limit starts again.
  void progress() {
    {
      std::lock_guard lock(mutex_);
      ++steps_;
    }
    disarmed_changed_.notify_all();
  }

 private:
  void watch(std::chrono::seconds limit) {
    std::unique_lock lock(mutex_);
    for (;;) {
      const std::uint64_t steps = steps_;
      if (disarmed_changed_.wait_for(lock, limit,
                                     [this, steps] { return disarmed_ || steps_ != steps; })) {
        if (disarmed_) {
          return;
        }
        continue;
      }
      std::fprintf(stderr, "Watchdog: '%s' made no progress within %lld s (deadlock?)\n",
                   what_.c_str(), static_cast<long long>(limit.count()));
      std::abort();
    }
  }

  std::string what_;
  std::mutex mutex_;
  std::condition_variable disarmed_changed_;
  bool disarmed_ = false;
  std::uint64_t steps_ = 0;
  std::thread thread_;
};

}  // namespace hid::test

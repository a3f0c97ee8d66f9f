// Fails the test run when a step does not finish in time: a deadlocked check-in never returns, so
// the test itself cannot report it.
#pragma once

#include <chrono>
#include <condition_variable>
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

 private:
  void watch(std::chrono::seconds limit) {
    std::unique_lock lock(mutex_);
    if (!disarmed_changed_.wait_for(lock, limit, [this] { return disarmed_; })) {
      std::fprintf(stderr, "Watchdog: '%s' did not finish within %lld s (deadlock?)\n",
                   what_.c_str(), static_cast<long long>(limit.count()));
      std::abort();
    }
  }

  std::string what_;
  std::mutex mutex_;
  std::condition_variable disarmed_changed_;
  bool disarmed_ = false;
  std::thread thread_;
};

}  // namespace hid::test

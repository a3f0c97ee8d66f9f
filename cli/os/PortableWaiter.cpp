// Systems whose device changes come without a descriptor (the tool looks at the device list
// periodically there): a condition variable, and Ctrl-C through the C library's signal().
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <stdexcept>

#include "cli/Waiter.h"

namespace {

std::atomic<bool> interruptRequested{false};
// A signal handler may not touch a condition variable, so waits look at the flag this often.
constexpr std::chrono::milliseconds InterruptLook{20};

extern "C" void onInterrupt(int /*signal*/) {
  interruptRequested.store(true);
}

class PortableWaiter final : public Waiter {
 public:
  PortableWaiter() {
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
  }

  std::vector<int> wait(const std::vector<int>& fds, Clock::time_point deadline) override {
    if (!fds.empty()) {
      throw std::logic_error("no descriptors to wait for on this system");
    }
    std::unique_lock lock(mutex_);
    while (!woken_ && !interruptRequested.load() && Clock::now() < deadline) {
      woken_changed_.wait_until(lock, std::min(deadline, Clock::now() + InterruptLook));
    }
    woken_ = false;
    return {};
  }

  void wake() override {
    {
      std::lock_guard lock(mutex_);
      woken_ = true;
    }
    woken_changed_.notify_all();
  }

  bool interrupted() const override { return interruptRequested.load(); }

 private:
  std::mutex mutex_;
  std::condition_variable woken_changed_;
  bool woken_ = false;
};

}  // namespace

std::unique_ptr<Waiter> makeSystemWaiter() {
  return std::make_unique<PortableWaiter>();
}

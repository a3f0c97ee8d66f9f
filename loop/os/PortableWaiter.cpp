// Systems whose device changes come without a descriptor (the tool looks at the device list
// periodically there): a condition variable, and Ctrl-C through the C library's signal().
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <stdexcept>
#include <string>

#include "loop/Waiter.h"

namespace {

std::atomic<int> interruptSignal{0};
// A signal handler may not touch a condition variable, so waits look at the number this often.
constexpr std::chrono::milliseconds InterruptLook{20};

extern "C" void onInterrupt(int signal) {
  interruptSignal.store(signal);
}

class PortableWaiter final : public Waiter {
 public:
  explicit PortableWaiter(StopSignals signals) : catching_(signals == StopSignals::Catch) {
    if (catching_) {
      std::signal(SIGINT, onInterrupt);
      std::signal(SIGTERM, onInterrupt);
    }
  }

  void wait(const std::vector<WaitFor>& fds, Clock::time_point deadline,
            std::vector<Ready>& ready) override {
    ready.clear();
    if (!fds.empty()) {
      throw std::logic_error("no descriptors to wait for on this system");
    }
    std::unique_lock lock(mutex_);
    while (!woken_ && !interrupted() && Clock::now() < deadline) {
      woken_changed_.wait_until(lock, std::min(deadline, Clock::now() + InterruptLook));
    }
    woken_ = false;
  }

  void wake() override {
    // Notified under the lock: the waiter, and so its owner, cannot go before this is done.
    std::lock_guard lock(mutex_);
    woken_ = true;
    woken_changed_.notify_all();
  }

  int interruptedBy() const override { return catching_ ? interruptSignal.load() : 0; }

 private:
  std::mutex mutex_;
  std::condition_variable woken_changed_;
  bool woken_ = false;
  bool catching_;
};

}  // namespace

std::unique_ptr<Waiter> makeSystemWaiter(StopSignals signals) {
  return std::make_unique<PortableWaiter>(signals);
}

std::string stopSignalName(int signal) {
  return signal == SIGINT    ? "Interrupt"
         : signal == SIGTERM ? "Terminated"
                             : std::string("signal ").append(std::to_string(signal));
}

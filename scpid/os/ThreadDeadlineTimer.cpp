// Standard C++ only: a thread that sleeps until the time set and posts to the loop, where onDue
// runs at the next turn (never inside a handler that waits for the generator's hand-overs).
#include <condition_variable>
#include <mutex>
#include <thread>

#include "scpid/os/DeadlineTimer.h"

namespace {

class ThreadDeadlineTimer final : public DeadlineTimer {
 public:
  ThreadDeadlineTimer(MainLoop& loop, std::function<void()> onDue)
      : loop_(loop),
        onDue_(std::make_shared<std::function<void()>>(std::move(onDue))),
        thread_([this] { sleepAndPost(); }) {}

  ~ThreadDeadlineTimer() override {
    {
      std::lock_guard lock(mutex_);
      ending_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  ThreadDeadlineTimer(const ThreadDeadlineTimer&) = delete;
  ThreadDeadlineTimer& operator=(const ThreadDeadlineTimer&) = delete;

  void setFor(std::optional<Clock::time_point> when) override {
    {
      std::lock_guard lock(mutex_);
      due_ = when;
    }
    changed_.notify_all();
  }

 private:
  void sleepAndPost() {
    std::unique_lock lock(mutex_);
    while (!ending_) {
      if (!due_) {
        changed_.wait(lock);
      } else if (Clock::now() < *due_) {
        changed_.wait_until(lock, *due_);
      } else {
        due_.reset();
        // A call posted before the timer went finds it gone: onDue_ is the timer's alone, and
        // both run on the loop's thread.
        loop_.post([&loop = loop_, weak = std::weak_ptr(onDue_)] {
          loop.soon([weak] {
            if (const auto onDue = weak.lock()) {
              (*onDue)();
            }
          });
        });
      }
    }
  }

  MainLoop& loop_;
  std::shared_ptr<std::function<void()>> onDue_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<Clock::time_point> due_;
  bool ending_ = false;
  std::thread thread_;  // last: it starts once everything it uses is there
};

}  // namespace

std::unique_ptr<DeadlineTimer> makeDeadlineTimer(MainLoop& loop, std::function<void()> onDue) {
  return std::make_unique<ThreadDeadlineTimer>(loop, std::move(onDue));
}

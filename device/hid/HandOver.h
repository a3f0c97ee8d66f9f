// The slot through which one input thread hands its work to the window's thread.
//
// The input thread puts a task in the slot, posts a "serve" call to the window's event loop and
// blocks until the task has run there. Stopping the thread happens on the window's thread too: a
// check-in requests the stop and keeps serving the slot until the thread has ended, so a thread
// blocked in a hand-over can always finish. Posted serve calls hold only a weak reference, so one
// that runs after the slot is gone does nothing.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "device/hid/EventLoop.h"

namespace hid {

class HandOver : public std::enable_shared_from_this<HandOver> {
 public:
  // The slot posts to loop, which must outlive the input thread.
  static std::shared_ptr<HandOver> create(EventLoop& loop);

  HandOver(const HandOver&) = delete;
  HandOver& operator=(const HandOver&) = delete;

  // --- Input thread ---
  // Runs task on the window's thread and returns true once it has run (also when it threw there).
  // Returns false without running it when a stop was requested before the window took it up.
  bool handOver(std::function<void()> task);
  // Sleeps for up to `duration`; returns true at once when a stop is (or gets) requested.
  bool sleepUnlessStopped(std::chrono::milliseconds duration);
  bool stopRequested() const;
  // The last thing the input thread does: lets a waiting check-in go on to join it.
  void markEnded();

  // --- Window thread ---
  // Runs the pending task, if any. Each posted call runs this.
  void serve();
  // Requests a stop, then serves the slot until the input thread has ended. Returns false at once
  // (stop requested, nothing waited for) when called from inside this slot's own task, where
  // waiting would wait for itself.
  bool stopServing();
  // Requests a stop, drops a pending task without running it and waits until the thread has
  // ended. For shutdown, where no handler may run any more; never from inside the slot's task.
  void stopDropping();
  bool ended() const;
  // True while the slot's task runs on the window's thread.
  bool isServing() const;

 private:
  explicit HandOver(EventLoop& loop);

  enum class SlotState { Empty, Pending, Running };

  EventLoop& loop_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  SlotState state_ = SlotState::Empty;
  std::function<void()> task_;
  bool taskDropped_ = false;
  bool stopRequested_ = false;
  bool ended_ = false;
};

}  // namespace hid

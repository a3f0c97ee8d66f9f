#include "device/hid/HandOver.h"

#include <utility>

namespace hid {

std::shared_ptr<HandOver> HandOver::create(EventLoop& loop) {
  return std::shared_ptr<HandOver>(new HandOver(loop));
}

HandOver::HandOver(EventLoop& loop) : loop_(loop) {}

bool HandOver::handOver(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    if (stopRequested_) {
      return false;
    }
    task_ = std::move(task);
    taskDropped_ = false;
    state_ = SlotState::Pending;
  }
  loop_.post([weak = weak_from_this()] {
    if (auto slot = weak.lock()) {
      slot->serve();
    }
  });
  std::unique_lock lock(mutex_);
  // A stop alone does not release the thread: the window's thread is then serving the slot (or
  // dropping the task, at shutdown), and the task's data must stay put until it is done with it.
  changed_.wait(lock, [this] { return state_ == SlotState::Empty; });
  return !taskDropped_;
}

bool HandOver::sleepUnlessStopped(std::chrono::milliseconds duration) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, duration, [this] { return stopRequested_; });
}

bool HandOver::stopRequested() const {
  std::lock_guard lock(mutex_);
  return stopRequested_;
}

void HandOver::markEnded() {
  {
    std::lock_guard lock(mutex_);
    ended_ = true;
  }
  changed_.notify_all();
}

void HandOver::serve() {
  std::function<void()> task;
  {
    std::lock_guard lock(mutex_);
    if (state_ != SlotState::Pending) {
      return;  // served already, by a check-in or by an earlier posted call
    }
    state_ = SlotState::Running;
    task = std::move(task_);
    task_ = nullptr;
  }
  // The thread waits until the slot is empty again, also when the task throws.
  struct ReleaseThread {
    HandOver& slot;
    ~ReleaseThread() {
      {
        std::lock_guard lock(slot.mutex_);
        slot.state_ = SlotState::Empty;
      }
      slot.changed_.notify_all();
    }
  } release{*this};
  task();
}

bool HandOver::stopServing() {
  std::unique_lock lock(mutex_);
  stopRequested_ = true;
  changed_.notify_all();
  if (state_ == SlotState::Running) {
    return false;
  }
  for (;;) {
    changed_.wait(lock, [this] { return ended_ || state_ == SlotState::Pending; });
    if (ended_) {
      return true;
    }
    lock.unlock();
    serve();
    lock.lock();
  }
}

void HandOver::stopDropping() {
  std::unique_lock lock(mutex_);
  stopRequested_ = true;
  if (state_ == SlotState::Pending) {
    task_ = nullptr;
    taskDropped_ = true;
    state_ = SlotState::Empty;
  }
  changed_.notify_all();
  changed_.wait(lock, [this] { return ended_; });
}

bool HandOver::ended() const {
  std::lock_guard lock(mutex_);
  return ended_;
}

bool HandOver::isServing() const {
  std::lock_guard lock(mutex_);
  return state_ == SlotState::Running;
}

}  // namespace hid

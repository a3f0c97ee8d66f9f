// A one-shot timer on the daemon's loop: onDue runs on the loop's thread, in one of its turns,
// once the time it was set for has come. Linux: a timerfd that the loop watches
// (LinuxDeadlineTimer.cpp); elsewhere a thread of its own that sleeps until then and posts to the
// loop (ThreadDeadlineTimer.cpp), as Winsock's poll waits for sockets alone.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "loop/MainLoop.h"

class DeadlineTimer {
 public:
  using Clock = std::chrono::steady_clock;
  virtual ~DeadlineTimer() = default;
  // Replaces the time set before; nothing disarms the timer. A time past is due at once.
  virtual void setFor(std::optional<Clock::time_point> when) = 0;
};

// Null when the system gives no timer.
std::unique_ptr<DeadlineTimer> makeDeadlineTimer(MainLoop& loop, std::function<void()> onDue);

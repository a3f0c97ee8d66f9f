// Where the tool's single thread sleeps: until a watched descriptor is readable, until another
// thread (or Ctrl-C) wakes it, or until a deadline. The one place with operating-system calls
// besides the HID layer: os/LinuxWaiter.cpp (ppoll, eventfd, SIGINT/SIGTERM) and
// os/PortableWaiter.cpp (standard C++ only, for systems whose device changes need no descriptor).
#pragma once

#include <chrono>
#include <memory>
#include <vector>

class Waiter {
 public:
  using Clock = std::chrono::steady_clock;
  virtual ~Waiter() = default;
  // Sleeps until one of fds is readable, wake() is called or deadline passes. Returns the
  // readable descriptors (none after a wake-up or at the deadline).
  virtual std::vector<int> wait(const std::vector<int>& fds, Clock::time_point deadline) = 0;
  // Ends a wait() in progress, or the next one at once. Safe from any thread.
  virtual void wake() = 0;
  // True once the user asked the program to stop (Ctrl-C, SIGTERM); the request also wakes.
  virtual bool interrupted() const = 0;
};

// The system's waiter. Catches Ctrl-C from here on; at most one exists at a time.
std::unique_ptr<Waiter> makeSystemWaiter();

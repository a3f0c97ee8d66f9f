// Where a program's main thread sleeps: until a watched descriptor is ready, until another thread
// (or a stop signal) wakes it, or until a deadline. The one place of the loop with operating-system
// calls: os/LinuxWaiter.cpp (ppoll, eventfd, SIGINT/SIGTERM), os/WindowsWaiter.cpp (WSAPoll for
// sockets, the console's Ctrl-C and close) and os/PortableWaiter.cpp (standard C++ only, for
// systems whose device changes need no descriptor).
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

// What a descriptor is watched for and found ready for: poll()'s bits where the system has poll().
inline constexpr short ReadyToRead = 0x001;
inline constexpr short ReadyToWrite = 0x004;
inline constexpr short ReadyFailed = 0x008;
inline constexpr short ReadyHungUp = 0x010;

struct WaitFor {
  int fd;
  short events;
};

struct Ready {
  int fd;
  short revents;
};

class Waiter {
 public:
  using Clock = std::chrono::steady_clock;
  virtual ~Waiter() = default;
  // Sleeps until one of fds is ready, wake() is called or deadline passes. Leaves the ready
  // descriptors in ready (none after a wake-up or at the deadline): the caller's vector, so a
  // loop that waits again and again reuses its room rather than allocating at every turn.
  virtual void wait(const std::vector<WaitFor>& fds, Clock::time_point deadline,
                    std::vector<Ready>& ready) = 0;
  // Ends a wait() in progress, or the next one at once. Safe from any thread.
  virtual void wake() = 0;
  // Once SIGINT or SIGTERM came (Catch only): the signal's number; 0 before. The signal also wakes.
  virtual int interruptedBy() const = 0;
  bool interrupted() const { return interruptedBy() != 0; }
};

enum class StopSignals {
  Catch,  // SIGINT and SIGTERM end the program through the loop: at most one such waiter at a time
  Leave,  // the program's signals stay as they are (tests, threads beside a program's own loop)
};

// The system's waiter.
std::unique_ptr<Waiter> makeSystemWaiter(StopSignals signals = StopSignals::Catch);
// A stop signal's name for the log: "Terminated", "Interrupt"; on Windows "Ctrl-C", "Ctrl-Break".
std::string stopSignalName(int signal);

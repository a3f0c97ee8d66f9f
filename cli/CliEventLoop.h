// The tool's own small event loop: the HID layer posts its hand-overs and device changes here,
// and the tool's one thread serves them whenever it waits (for a report, a deadline, Ctrl-C).
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "cli/Waiter.h"
#include "device/hid/EventLoop.h"

class CliEventLoop final : public hid::EventLoop {
 public:
  using Clock = std::chrono::steady_clock;
  explicit CliEventLoop(std::unique_ptr<Waiter> waiter);

  void post(std::function<void()> fn) override;
  void watchReadable(int fd, std::function<void()> onReadable) override;
  void every(std::chrono::milliseconds period, std::function<void()> onTick) override;

  // Serves posted calls, readable descriptors and timers until done() holds, the deadline
  // passes or the user interrupts. Returns done() as it stands at the end.
  bool runUntil(Clock::time_point deadline, const std::function<bool()>& done);
  // Serves what is due now without sleeping.
  void runPending();
  bool interrupted() const { return waiter_->interrupted(); }

 private:
  struct Ticker {
    std::chrono::milliseconds period;
    Clock::time_point next;
    std::function<void()> onTick;
  };
  struct Watch {
    int fd;
    std::function<void()> onReadable;
  };
  bool runPosted();
  void runDueTickers();

  std::unique_ptr<Waiter> waiter_;
  std::mutex mutex_;
  std::deque<std::function<void()>> posted_;
  std::vector<Watch> watches_;
  std::vector<Ticker> tickers_;
};

// The one event loop of tivolanctl and tivolan-scpid, on the program's main thread: the HID
// layer's input threads post their hand-overs here, and the thread serves them with the watched
// descriptors (sockets, the udev monitor), the tickers and the calls queued for its next turn
// whenever it waits. Every handler runs on this thread; only post() may come from another.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "device/hid/EventLoop.h"
#include "loop/Waiter.h"

class MainLoop final : public hid::EventLoop {
 public:
  using Clock = std::chrono::steady_clock;

  explicit MainLoop(std::unique_ptr<Waiter> waiter);
  ~MainLoop() override;
  MainLoop(const MainLoop&) = delete;
  MainLoop& operator=(const MainLoop&) = delete;

  // hid::EventLoop. post() is safe from any thread, also while the loop goes once the posted call
  // has run; the rest only from the loop's thread.
  void post(std::function<void()> fn) override;
  void watchReadable(int fd, std::function<void()> onReadable) override;
  void every(std::chrono::milliseconds period, std::function<void()> onTick) override;

  // Calls onReady with the ready bits whenever fd is ready for `events` (ReadyToRead,
  // ReadyToWrite). Watching a descriptor again replaces its handler and events.
  void watch(int fd, short events, std::function<void(short revents)> onReady);
  void unwatch(int fd);
  // Runs fn at the loop's next turn, after a look at the descriptors ready by then: work cut in
  // turns this way lets every other descriptor (and a stop signal) be served between two turns.
  // Never run inside runPending(), runPosted() or serveHandOversUntil().
  void soon(std::function<void()> fn);
  // Runs fn once, at the loop's first turn from `when` on (a handler that waits for the
  // generator delays it; serveHandOversUntil() runs none). The id cancels it until it has run.
  using TimerId = std::uint64_t;
  TimerId at(Clock::time_point when, std::function<void()> fn);
  // Forgets a timer that has not run; an id that has run or was cancelled is left alone.
  void cancel(TimerId id);

  // Serves everything until done() holds, the deadline passes or a stop signal comes. Returns
  // done() as it stands at the end.
  bool runUntil(Clock::time_point deadline, const std::function<bool()>& done);
  // Serves everything until stop() (from a handler, or posted from another thread) or a stop
  // signal.
  void run();
  void stop() { stopping_ = true; }
  // Serves the posted hand-overs, the due tickers and the due timers without sleeping.
  void runPending();
  // Runs the posted hand-overs that are waiting now.
  void runPosted();
  // Runs the posted hand-overs only, until done() holds, the deadline passes or a stop signal
  // comes: a handler that must wait for the generator serves nothing else meanwhile. Returns
  // done().
  bool serveHandOversUntil(Clock::time_point deadline, const std::function<bool()>& done);

  bool interrupted() const { return waiter_->interrupted(); }
  // The stop signal's number, 0 while none came.
  int interruptedBy() const { return waiter_->interruptedBy(); }
  // Descriptors watched now (for the tests: they come back to where they were).
  std::size_t watchedCount() const { return watches_.size(); }

 private:
  struct Watch {
    short events;
    std::function<void(short)> onReady;
  };
  struct Ticker {
    std::chrono::milliseconds period;
    Clock::time_point next;
    std::function<void()> onTick;
  };
  struct Timer {
    Clock::time_point when;
    TimerId id;
    std::function<void()> fn;
  };
  void runDueTickers();
  void runDueTimers();
  void serveReady(const std::vector<Ready>& ready, const std::vector<WaitFor>& watched);
  void runSoon();

  std::unique_ptr<Waiter> waiter_;
  std::mutex mutex_;
  std::deque<std::function<void()>> posted_;
  std::map<int, Watch> watches_;
  std::vector<Ticker> tickers_;
  std::vector<Timer> timers_;  // few at a time (one per running sweep): a list is enough
  TimerId lastTimerId_ = 0;
  std::vector<std::function<void()>> soon_;
  std::vector<std::function<void()>> spareSoon_;  // the last turn's, emptied: room for the next
  bool stopping_ = false;
};

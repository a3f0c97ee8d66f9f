// The daemon's one event loop, on its main thread: poll() over the sockets, the udev monitor and
// an eventfd that the HID layer's input threads wake when they hand a report over (post). Every
// handler runs on this thread, so the link, the executor and the clients need no locks.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "device/hid/EventLoop.h"

class PollLoop final : public hid::EventLoop {
 public:
  using Clock = std::chrono::steady_clock;

  // Throws std::system_error when the eventfd cannot be made.
  PollLoop();
  ~PollLoop() override;
  PollLoop(const PollLoop&) = delete;
  PollLoop& operator=(const PollLoop&) = delete;

  // hid::EventLoop. post() is safe from any thread; the rest only from the loop's.
  void post(std::function<void()> fn) override;
  void watchReadable(int fd, std::function<void()> onReadable) override;
  void every(std::chrono::milliseconds period, std::function<void()> onTick) override;

  // Calls onReady with poll()'s revents whenever fd is ready for `events` (POLLIN, POLLOUT).
  // Watching a descriptor again replaces its handler and events.
  void watch(int fd, short events, std::function<void(short revents)> onReady);
  void unwatch(int fd);

  // Serves everything until stop() (from a handler, or posted from another thread).
  void run();
  void stop() { stopping_ = true; }
  // Runs the posted hand-overs only, until done() holds or the deadline passes: a handler that
  // must wait for the generator does not serve other clients meanwhile. Returns done().
  bool serveHandOversUntil(Clock::time_point deadline, const std::function<bool()>& done);
  // Runs the posted hand-overs that are waiting now.
  void runPosted();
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
  void drainWakeUps();
  void runDueTickers();

  int wakeFd_ = -1;
  std::mutex mutex_;
  std::deque<std::function<void()>> posted_;
  std::map<int, Watch> watches_;
  std::vector<Ticker> tickers_;
  bool stopping_ = false;
};

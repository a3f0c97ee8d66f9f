// An event loop that only records what the change sources ask of it, and lets the test play the
// system's side: a descriptor turning readable, a timer firing.
#pragma once

#include <chrono>
#include <functional>
#include <utility>
#include <vector>

#include "device/hid/EventLoop.h"

namespace hid::test {

class RecordingEventLoop final : public EventLoop {
 public:
  struct Watch {
    int fd;
    std::function<void()> onReadable;
  };
  struct Timer {
    std::chrono::milliseconds period;
    std::function<void()> onTick;
  };

  void post(std::function<void()> fn) override { posted.push_back(std::move(fn)); }
  void watchReadable(int fd, std::function<void()> onReadable) override {
    watches.push_back(Watch{fd, std::move(onReadable)});
  }
  void every(std::chrono::milliseconds period, std::function<void()> onTick) override {
    timers.push_back(Timer{period, std::move(onTick)});
  }

  std::vector<std::function<void()>> posted;
  std::vector<Watch> watches;
  std::vector<Timer> timers;
};

}  // namespace hid::test

// The window thread's Qt event loop as the HID controller sees it. Create it on the window's
// thread; posted calls, readable sockets and timers run there. Calls still queued when the loop
// is destroyed are dropped.
#pragma once

#include <QObject>
#include <chrono>
#include <functional>

#include "device/hid/EventLoop.h"

namespace hid {

class QtEventLoop : public EventLoop {
 public:
  QtEventLoop();
  ~QtEventLoop() override;

  void post(std::function<void()> fn) override;
  void watchReadable(int fd, std::function<void()> onReadable) override;
  void every(std::chrono::milliseconds period, std::function<void()> onTick) override;

 private:
  // Owns the socket notifiers and timers, and is the context of the posted calls, so all of
  // them end with it.
  QObject context_;
};

}  // namespace hid

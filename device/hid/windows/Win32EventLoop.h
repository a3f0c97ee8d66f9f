// The window thread's Win32 message loop as the HID controller sees it. Posted calls and timers
// run in a hidden message-only window of the thread that creates the loop, so whatever pumps that
// thread's messages (GetMessage/DispatchMessage, a message box's own loop, PeekMessage) runs them
// there. Calls still queued when the loop is destroyed are dropped.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <mutex>

#include "device/hid/EventLoop.h"

// windows.h stays out of this header; a window handle is a pointer to this.
struct HWND__;

namespace hid {

class Win32EventLoop final : public EventLoop {
 public:
  // Create it on the window's thread. Throws std::runtime_error when the system refuses the
  // hidden window.
  Win32EventLoop();
  ~Win32EventLoop() override;
  Win32EventLoop(const Win32EventLoop&) = delete;
  Win32EventLoop& operator=(const Win32EventLoop&) = delete;

  void post(std::function<void()> fn) override;
  // Windows has no file descriptors to watch: device changes come as window messages
  // (DeviceNotifyChangeSource). Throws std::logic_error.
  void watchReadable(int fd, std::function<void()> onReadable) override;
  void every(std::chrono::milliseconds period, std::function<void()> onTick) override;

 private:
  // The hidden window's procedure, in the source file, where windows.h is.
  struct Procedure;
  void runPosted();
  void runTimer(unsigned long long timerId);

  HWND__* window_ = nullptr;
  std::mutex mutex_;
  std::deque<std::function<void()>> posted_;
  // One wake-up message stands for the whole queue, so a fast input thread cannot fill the
  // thread's message queue (10 000 messages) with them.
  bool wakeUpPosted_ = false;
  std::map<unsigned long long, std::function<void()>> timers_;
  unsigned long long nextTimerId_ = 1;
};

}  // namespace hid

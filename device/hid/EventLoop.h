// What the HID controller needs of the window thread's message processing.
#pragma once

#include <chrono>
#include <functional>

namespace hid {

class EventLoop {
 public:
  virtual ~EventLoop() = default;
  // Queues fn to run on the window's thread at the next processing of pending messages.
  // Safe to call from any thread.
  virtual void post(std::function<void()> fn) = 0;
  // Calls onReadable on the window's thread whenever fd has data to read (a udev monitor socket).
  virtual void watchReadable(int fd, std::function<void()> onReadable) = 0;
  // Calls onTick on the window's thread every period (for systems without change notifications).
  virtual void every(std::chrono::milliseconds period, std::function<void()> onTick) = 0;
};

// A source of "the set of HID devices may have changed" reports from the system.
class DeviceChangeSource {
 public:
  virtual ~DeviceChangeSource() = default;
  // Starts watching; onChange runs on the window's thread for each report.
  virtual void start(EventLoop& loop, std::function<void()> onChange) = 0;
};

}  // namespace hid

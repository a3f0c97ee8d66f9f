// Device-change reports on Windows: the WM_DEVICECHANGE message for HID device interfaces, sent to
// a hidden message-only window of the window's thread. The thread's message loop (Qt's included)
// dispatches it like any other message, so the report runs on the window's thread.
#pragma once

#include <functional>
#include <memory>

#include "device/hid/EventLoop.h"

namespace hid {

class DeviceNotifyChangeSource final : public DeviceChangeSource {
 public:
  // Null when the window or the notification cannot be created. Call on the window's thread.
  static std::unique_ptr<DeviceNotifyChangeSource> create();
  ~DeviceNotifyChangeSource() override;

  void start(EventLoop& loop, std::function<void()> onChange) override;

 private:
  struct Window;
  explicit DeviceNotifyChangeSource(std::unique_ptr<Window> window);
  std::unique_ptr<Window> window_;
};

}  // namespace hid

// Device-change reports on Linux from a libudev monitor of the hidraw subsystem.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>

#include "device/hid/EventLoop.h"

namespace hid {

// Events as the udev daemon passes them on, once it has created the device node and set its
// permissions.
inline constexpr std::string_view UdevEventSource = "udev";
// The kernel's own events, for systems where no udev daemon runs (containers, minimal systems):
// libudev would otherwise hand out a monitor that never reports anything.
inline constexpr std::string_view KernelEventSource = "kernel";
inline constexpr std::string_view HidrawSubsystem = "hidraw";
// Present while a udev daemon runs; libudev itself looks for it.
inline const std::filesystem::path UdevControlSocket = "/run/udev/control";

// "udev" when a udev daemon runs, "kernel" otherwise.
std::string_view chooseUdevEventSource();

class UdevChangeSource final : public DeviceChangeSource {
 public:
  // Null when libudev cannot create or bind the monitor; the caller falls back to periodic looks.
  static std::unique_ptr<UdevChangeSource> create(
      std::string_view eventSource = chooseUdevEventSource(),
      std::string_view subsystem = HidrawSubsystem);
  // The monitor stays open as long as the loop holds the watch on it, but reports nothing more.
  ~UdevChangeSource() override;

  // Each wake of the monitor's descriptor takes every pending event, then reports one change.
  void start(EventLoop& loop, std::function<void()> onChange) override;

  int fd() const;

 private:
  struct Monitor;
  explicit UdevChangeSource(std::shared_ptr<Monitor> monitor);
  std::shared_ptr<Monitor> monitor_;
};

}  // namespace hid

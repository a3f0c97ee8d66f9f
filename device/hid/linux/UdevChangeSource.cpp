#include "device/hid/linux/UdevChangeSource.h"

#include <libudev.h>

#include <string>
#include <system_error>
#include <utility>

namespace hid {

// Shared with the loop's watch, which EventLoop gives no way to remove: the descriptor must stay
// open while the loop may still poll it, or the loop would watch whatever file reuses its number.
struct UdevChangeSource::Monitor {
  Monitor(udev* context, udev_monitor* monitor) : context(context), monitor(monitor) {}
  ~Monitor() {
    udev_monitor_unref(monitor);
    udev_unref(context);
  }
  Monitor(const Monitor&) = delete;
  Monitor& operator=(const Monitor&) = delete;

  // Takes every pending event, so one wake reports one change however many devices moved.
  // The socket does not block: receiving ends with nothing once the queue is empty.
  void drain() {
    while (udev_device* device = udev_monitor_receive_device(monitor)) {
      udev_device_unref(device);
    }
  }

  udev* context;
  udev_monitor* monitor;
  std::function<void()> onChange;  // empty once the source is gone
};

std::string_view chooseUdevEventSource() {
  std::error_code error;
  return std::filesystem::exists(UdevControlSocket, error) ? UdevEventSource : KernelEventSource;
}

std::unique_ptr<UdevChangeSource> UdevChangeSource::create(std::string_view eventSource,
                                                           std::string_view subsystem) {
  udev* context = udev_new();
  if (context == nullptr) {
    return nullptr;
  }
  const std::string sourceName(eventSource);
  udev_monitor* monitor = udev_monitor_new_from_netlink(context, sourceName.c_str());
  if (monitor == nullptr) {
    udev_unref(context);
    return nullptr;
  }
  auto shared = std::make_shared<Monitor>(context, monitor);
  const std::string subsystemName(subsystem);
  if (udev_monitor_filter_add_match_subsystem_devtype(monitor, subsystemName.c_str(), nullptr) <
          0 ||
      udev_monitor_enable_receiving(monitor) < 0 || udev_monitor_get_fd(monitor) < 0) {
    return nullptr;
  }
  return std::unique_ptr<UdevChangeSource>(new UdevChangeSource(std::move(shared)));
}

UdevChangeSource::UdevChangeSource(std::shared_ptr<Monitor> monitor)
    : monitor_(std::move(monitor)) {}

UdevChangeSource::~UdevChangeSource() {
  monitor_->onChange = nullptr;
}

int UdevChangeSource::fd() const {
  return udev_monitor_get_fd(monitor_->monitor);
}

void UdevChangeSource::start(EventLoop& loop, std::function<void()> onChange) {
  monitor_->onChange = std::move(onChange);
  loop.watchReadable(fd(), [monitor = monitor_] {
    monitor->drain();  // also once the source is gone, so the descriptor does not stay readable
    if (monitor->onChange) {
      // Copied first: the handler may destroy the source, and with it this function's target.
      const std::function<void()> onChange = monitor->onChange;
      onChange();
    }
  });
}

}  // namespace hid

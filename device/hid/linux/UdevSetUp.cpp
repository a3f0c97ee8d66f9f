/*
 * Builds the predicate that decides whether a hidraw node is listed: it asks libudev for the
 * node's record or, with no daemon running or no context to be had, accepts every node.
 */
#include "device/hid/linux/UdevSetUp.h"

#include <libudev.h>

#include <memory>
#include <string>

#include "device/hid/linux/UdevChangeSource.h"

namespace hid {

namespace {

struct UdevContextRelease {
  void operator()(udev* context) const { udev_unref(context); }
};
struct UdevDeviceRelease {
  void operator()(udev_device* device) const { udev_device_unref(device); }
};

}  // namespace

HidrawNodeCheck makeUdevSetUpCheck() {
  const auto everyNode = [](const std::string&) { return true; };
  if (chooseUdevEventSource() != UdevEventSource) {
    return everyNode;
  }
  // std::function needs a copyable target, so copies of the check share one context.
  std::shared_ptr<udev> context(udev_new(), UdevContextRelease{});
  if (!context) {
    return everyNode;
  }
  return [context](const std::string& node) {
    const std::string subsystem(HidrawSubsystem);
    const std::unique_ptr<udev_device, UdevDeviceRelease> device(
        udev_device_new_from_subsystem_sysname(context.get(), subsystem.c_str(), node.c_str()));
    // A node whose device has gone has no record and is refused.
    return device && udev_device_get_is_initialized(device.get()) > 0;
  };
}

}  // namespace hid

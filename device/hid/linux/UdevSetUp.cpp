#include "device/hid/linux/UdevSetUp.h"

#include <libudev.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string_view>

#include "device/hid/linux/HidrawSysfs.h"
#include "device/hid/linux/SysfsFile.h"
#include "device/hid/linux/UdevChangeSource.h"

namespace hid {

namespace {

// "246:0" and a newline, at most.
constexpr std::size_t MaxDeviceNumberBytes = 32;

struct UdevContextRelease {
  void operator()(udev* context) const { udev_unref(context); }
};
struct UdevDeviceRelease {
  void operator()(udev_device* device) const { udev_device_unref(device); }
};

bool isDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "246:0" as the kernel gives a device's number: major and minor in decimal.
bool isDeviceNumber(std::string_view text) {
  const std::size_t colon = text.find(':');
  return colon != std::string_view::npos && isDigits(text.substr(0, colon)) &&
         isDigits(text.substr(colon + 1));
}

// libudev's answer, with its context made at the first question: a listing whose nodes udev's
// records all hold never needs one.
class UdevInitializedCheck {
 public:
  bool operator()(const std::string& node) {
    if (!triedContext_) {
      triedContext_ = true;
      context_.reset(udev_new());
    }
    if (!context_) {
      return true;  // as when no udev daemon runs: nothing can be asked
    }
    const std::string subsystem(HidrawSubsystem);
    const std::unique_ptr<udev_device, UdevDeviceRelease> device(
        udev_device_new_from_subsystem_sysname(context_.get(), subsystem.c_str(), node.c_str()));
    return device && udev_device_get_is_initialized(device.get()) > 0;
  }

 private:
  std::unique_ptr<udev, UdevContextRelease> context_;
  bool triedContext_ = false;
};

}  // namespace

bool udevDatabaseHolds(const std::filesystem::path& classDir,
                       const std::filesystem::path& databaseDir, const std::string& node) {
  // Only a bare name: nothing else below classDir, or outside it, is read.
  if (node.empty() || node == "." || node == ".." || node.find('/') != std::string::npos) {
    return false;
  }
  const auto number = readSysfsFile(classDir / node / "dev", MaxDeviceNumberBytes);
  if (!number) {
    return false;
  }
  std::string_view text(*number);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  if (!isDeviceNumber(text)) {
    return false;
  }
  // hidraw nodes are character devices.
  std::string name = "c";
  name.append(text);
  const std::filesystem::path record = databaseDir / name;
  return ::access(record.c_str(), R_OK) == 0;
}

HidrawNodeCheck makeUdevSetUpCheck() {
  const auto everyNode = [](const std::string&) { return true; };
  if (chooseUdevEventSource() != UdevEventSource) {
    return everyNode;
  }
  return [askUdev = std::make_shared<UdevInitializedCheck>()](const std::string& node) {
    return udevDatabaseHolds(HidrawClassDir, UdevDatabaseDir, node) || (*askUdev)(node);
  };
}

}  // namespace hid

// Linux: hidapi's hidraw backend, the device list and report lengths from sysfs, writes through a
// hidraw descriptor of their own.
#include "device/hid/hidapi/OsHidAccess.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "device/hid/WideText.h"
#include "device/hid/linux/HidrawListing.h"
#include "device/hid/linux/HidrawSysfs.h"
#include "device/hid/linux/UdevSetUp.h"

namespace hid::os {

namespace {

// hidapi's hid_write on hidraw is a plain write(2) on the device node; this does the same on a
// descriptor of its own, which no read ever touches.
class HidrawReportSink final : public ReportSink {
 public:
  explicit HidrawReportSink(int fd) : fd_(fd) {}
  ~HidrawReportSink() override { ::close(fd_); }

  HidrawReportSink(const HidrawReportSink&) = delete;
  HidrawReportSink& operator=(const HidrawReportSink&) = delete;

  std::optional<std::size_t> write(std::span<const std::uint8_t> report) override {
    for (;;) {
      const ssize_t written = ::write(fd_, report.data(), report.size());
      if (written >= 0) {
        return static_cast<std::size_t>(written);
      }
      if (errno != EINTR) {
        return std::nullopt;
      }
    }
  }

 private:
  int fd_;
};

}  // namespace

void prepareHidapi() {}

// From sysfs rather than hid_enumerate, which ends the program when a device goes while it lists;
// a device appears once udev has set it up, so it can be opened when it arrives. No device's
// strings are read here: the few a program asks for are read afresh (readProductString).
std::vector<ListedHidDevice> listHidDevices() {
  std::vector<ListedHidDevice> devices;
  for (HidrawNode& node : listHidrawNodes(HidrawClassDir, makeUdevSetUpCheck())) {
    devices.push_back(ListedHidDevice{std::move(node.path), node.vendorId, node.productId,
                                      std::move(node.hidDeviceName)});
  }
  return devices;
}

namespace {

// The text of one of the records of the hidraw node at a hidapi path: nothing when the device has
// no such record or has gone.
std::optional<std::u16string> readNodeText(const std::string& path,
                                           std::optional<std::string> HidrawDevice::*text) {
  const std::string node = std::filesystem::path(path).filename().string();
  const std::optional<HidrawDevice> hidraw = readHidrawDevice(HidrawClassDir, node);
  if (!hidraw || hidraw->path != path) {
    return std::nullopt;
  }
  const std::optional<std::string>& value = *hidraw.*text;
  return value ? std::optional(utf16FromUtf8(*value)) : std::nullopt;
}

}  // namespace

std::optional<std::u16string> readProductString(const std::string& path) {
  return readNodeText(path, &HidrawDevice::product);
}

std::optional<std::u16string> readSerialNumberString(const std::string& path) {
  return readNodeText(path, &HidrawDevice::serialNumber);
}

std::optional<ReportLayout> readReportLayout(const std::string& path) {
  return readHidrawReportLayout(path, HidrawClassDir);
}

std::unique_ptr<ReportSink> openReportSink(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) {
    return nullptr;
  }
  return std::make_unique<HidrawReportSink>(fd);
}

// The check opens the node itself, as hidapi does (read and write), and closes it at once: the
// kernel's own answer, errno straight from open(2), with nothing in between to change it. It runs
// only after a failed open, so a device that opens is opened once.
std::optional<OpenFailure> readWriteAccessFailure(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd >= 0) {
    ::close(fd);
    return std::nullopt;
  }
  const int code = errno;
  // The generic category's message is strerror's text, taken in a thread-safe way.
  return OpenFailure{code == EACCES || code == EPERM, static_cast<std::uint32_t>(code),
                     std::error_code(code, std::generic_category()).message()};
}

void clearSystemError() {
  errno = 0;
}

std::uint32_t lastSystemError() {
  return static_cast<std::uint32_t>(errno);
}

// What hidraw's own read(2) returns for a device that has gone, and what later hidapi versions
// report for the hang-up that 0.13 leaves without a code.
std::uint32_t deviceGoneError() {
  return EIO;
}

}  // namespace hid::os

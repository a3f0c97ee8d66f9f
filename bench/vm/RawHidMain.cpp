// tivolan-bench-raw-hid: the bare references of the real-kernel benchmark, with nothing of the
// panel in them: hidapi's hidraw backend and a udev monitor, no Qt, no window, no HID layer.
//
//   tivolan-bench-raw-hid absorb <vendor> <product> <seconds>
//       opens the first matching device and reads its input reports in a tight loop, as fast as
//       hid_read_timeout returns them, from the first report to the end of the stream (at most
//       <seconds>); prints the figures of an AbsorptionWindow ("absorb_reports_per_s ..." last)
//   tivolan-bench-raw-hid watch <vendor> <product>
//       a udev monitor on hidraw, fed by udevd as the panel's is: on every add it lists the
//       devices and opens the matching one, printing "<epoch.µs> OPENED <path>"; when the opened
//       node is removed it prints "<epoch.µs> GONE <path>". Runs until SIGTERM or SIGINT.
// IDs are hexadecimal. Both print "<epoch.µs> OPENED <path>" once they hold the device.
// Exit status: 0 done, 1 failed (no report, a read failed), 2 usage, 3 the device cannot be opened.
#include <hidapi/hidapi.h>
#include <libudev.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/vm/AbsorptionWindow.h"
#include "bench/vm/EpochStamp.h"
#include "bench/vm/ReaderProgram.h"

namespace {

using bench::ExitCannotOpen;
using bench::ExitDone;
using bench::ExitFailed;
using bench::ExitUsage;
using bench::FirstReportLimit;
using bench::parseId;

// As long as the panel's input thread waits in one read before it looks for a stop request.
constexpr int ReadTimeoutMs = 100;
// Room for any report the kernel hands over, as the panel's own reads have.
constexpr std::size_t ReadBufferLength = 16384 + 1;
// The monitor the panel uses while a udev daemon runs: events go out once udevd has run its rules
// (the node's permissions are in place), and only those of hidraw nodes.
constexpr const char* UdevEventSource = "udev";
constexpr const char* HidrawSubsystem = "hidraw";

int usage() {
  std::fputs(
      "usage: tivolan-bench-raw-hid absorb <vendor> <product> <seconds>\n"
      "       tivolan-bench-raw-hid watch <vendor> <product>\n",
      stderr);
  return ExitUsage;
}

// The path of the first present device with these IDs; empty when there is none.
std::string findDevice(std::uint16_t vendorId, std::uint16_t productId) {
  hid_device_info* all = hid_enumerate(vendorId, productId);
  std::string path = all != nullptr && all->path != nullptr ? all->path : "";
  hid_free_enumeration(all);
  return path;
}

int absorb(std::uint16_t vendorId, std::uint16_t productId, double seconds) {
  const std::string path = findDevice(vendorId, productId);
  hid_device* device = path.empty() ? nullptr : hid_open_path(path.c_str());
  if (device == nullptr) {
    std::fprintf(stderr, "cannot open a device %04x:%04x (%s)\n", vendorId, productId,
                 path.empty() ? "none present" : path.c_str());
    return ExitCannotOpen;
  }
  bench::printStamped("OPENED", path);
  std::vector<unsigned char> buffer(ReadBufferLength);
  bench::AbsorptionWindow window{std::chrono::duration<double>(seconds)};
  const auto waitStarted = bench::Clock::now();
  int status = ExitDone;
  for (;;) {
    const int read = hid_read_timeout(device, buffer.data(), buffer.size(), ReadTimeoutMs);
    if (read < 0) {
      std::fprintf(stderr, "read failed: %ls\n", hid_error(device));
      status = ExitFailed;
      break;
    }
    if (window.afterRead(read > 0)) {
      window.printFigures();
      break;
    }
    if (!window.opened() && bench::Clock::now() - waitStarted > FirstReportLimit) {
      std::fputs("no input report arrived\n", stderr);
      status = ExitFailed;
      break;
    }
  }
  hid_close(device);
  return status;
}

// The device the watcher holds open, and what it prints when that changes.
class HeldDevice {
 public:
  HeldDevice(std::uint16_t vendorId, std::uint16_t productId)
      : vendorId_(vendorId), productId_(productId) {}
  ~HeldDevice() { close(); }
  HeldDevice(const HeldDevice&) = delete;
  HeldDevice& operator=(const HeldDevice&) = delete;

  // Lists the devices, as a program that has just heard of a new one does, and opens the
  // matching one unless one is held already.
  void openIfPresent() {
    if (device_ != nullptr) {
      return;
    }
    const std::string path = findDevice(vendorId_, productId_);
    if (path.empty()) {
      return;
    }
    device_ = hid_open_path(path.c_str());
    if (device_ == nullptr) {
      std::fprintf(stderr, "cannot open %s\n", path.c_str());
      return;
    }
    path_ = path;
    bench::printStamped("OPENED", path_);
  }

  void removed(std::string_view node) {
    if (device_ != nullptr && node == path_) {
      bench::printStamped("GONE", path_);
      close();
    }
  }

 private:
  void close() {
    if (device_ != nullptr) {
      hid_close(device_);
      device_ = nullptr;
      path_.clear();
    }
  }

  std::uint16_t vendorId_;
  std::uint16_t productId_;
  hid_device* device_ = nullptr;
  std::string path_;
};

int watch(std::uint16_t vendorId, std::uint16_t productId) {
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  sigprocmask(SIG_BLOCK, &stopSignals, nullptr);
  const int signalFd = signalfd(-1, &stopSignals, SFD_CLOEXEC);

  udev* context = udev_new();
  udev_monitor* monitor =
      context == nullptr ? nullptr : udev_monitor_new_from_netlink(context, UdevEventSource);
  if (monitor == nullptr || signalFd < 0 ||
      udev_monitor_filter_add_match_subsystem_devtype(monitor, HidrawSubsystem, nullptr) < 0 ||
      udev_monitor_enable_receiving(monitor) < 0) {
    std::fputs("cannot set up the udev monitor\n", stderr);
    return ExitFailed;
  }
  HeldDevice held(vendorId, productId);
  held.openIfPresent();
  enum { MonitorSlot, SignalSlot, SlotCount };
  pollfd fds[SlotCount] = {{udev_monitor_get_fd(monitor), POLLIN, 0}, {signalFd, POLLIN, 0}};
  for (;;) {
    if (::poll(fds, SlotCount, -1) < 0 && errno != EINTR) {
      std::perror("poll");
      break;
    }
    if (fds[SignalSlot].revents & POLLIN) {
      break;
    }
    if ((fds[MonitorSlot].revents & POLLIN) == 0) {
      continue;
    }
    while (udev_device* event = udev_monitor_receive_device(monitor)) {
      const char* action = udev_device_get_action(event);
      const char* node = udev_device_get_devnode(event);
      if (action != nullptr && std::strcmp(action, "add") == 0) {
        held.openIfPresent();
      } else if (action != nullptr && std::strcmp(action, "remove") == 0 && node != nullptr) {
        held.removed(node);
      }
      udev_device_unref(event);
    }
  }
  udev_monitor_unref(monitor);
  udev_unref(context);
  ::close(signalFd);
  return ExitDone;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    return usage();
  }
  const std::string_view command = argv[1];
  const auto vendorId = parseId(argv[2]);
  const auto productId = parseId(argv[3]);
  if (!vendorId || !productId) {
    return usage();
  }
  if (hid_init() != 0) {
    std::fputs("hid_init failed\n", stderr);
    return ExitFailed;
  }
  int status = ExitUsage;
  if (command == "absorb" && argc == 5) {
    const double seconds = std::atof(argv[4]);
    status = seconds > 0.0 ? absorb(*vendorId, *productId, seconds) : usage();
  } else if (command == "watch" && argc == 4) {
    status = watch(*vendorId, *productId);
  } else {
    status = usage();
  }
  hid_exit();
  return status;
}

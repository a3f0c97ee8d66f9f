// The narrow interface between the HID controller and an operating system's HID services.
// One implementation per source of devices: hidapi over hidraw (Linux), the Win32 HID services
// (Windows) and a simulated one.
//
// The HID layer's one way to fail mirrors the system calls it stands for: a call that can fail
// returns false or an empty optional (CheckOut, WriteFile, GetInputReport, the backends' reads),
// and why is kept where a user reads it (the device's openFailure(), ReadResult's status and
// errorCode); the link above it turns these into base::Result. Exceptions only where a program
// cannot start at all (Win32EventLoop without its window or timer), and a handler's own, which
// passes through to the program's guard.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace hid {

// Report lengths as Windows' HIDP_CAPS counts them: the longest report plus the report-ID byte.
// All zeros when the capabilities cannot be read.
struct HidCaps {
  std::uint16_t InputReportByteLength = 0;
  std::uint16_t OutputReportByteLength = 0;
};

// One present HID device as a listing sees it. instanceId tells two devices apart and stays the
// same for as long as the device stays plugged in (a hidraw path, a Windows device path, ...).
// Where the system hands an instanceId on to the next device (hidraw node numbers), instanceTag
// tells the two apart: a device unplugged and another plugged under the same path between two
// listings is a new device, not the old one still present.
struct BackendDeviceInfo {
  std::string instanceId;
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;
  std::string instanceTag;
};

struct ReadResult {
  enum class Status {
    Report,   // `length` bytes were read, report-ID byte first (0 for devices without report IDs)
    Timeout,  // nothing arrived within the time-out
    NoData,   // the read completed with an error or without data: dropped, the next read follows
    Failed,   // the read request could not be issued; `errorCode` is the system's error code
  };
  Status status = Status::NoData;
  std::size_t length = 0;
  std::uint32_t errorCode = 0;
};

// The longest a write may keep the window's thread: the write blocks the window, so a stalled
// device must not freeze it for good. A backend whose system call can block longer gives up
// after this long and reports the write as failed.
inline constexpr std::chrono::milliseconds WriteTimeout{1000};

// An opened device. read() is called only by the device's input thread; write() only by the
// window's thread; the two may run at the same time, as a write does not wait for a pending read.
// The connection is destroyed on the window's thread, never while a read() or write() runs.
class BackendConnection {
 public:
  virtual ~BackendConnection() = default;
  // Reads one report into buffer (at most buffer.size() bytes, a longer report is cut) and
  // returns within about `timeout`, so the input thread sees a stop request in time.
  virtual ReadResult read(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout) = 0;
  // Writes the whole report (report-ID byte first), returning within WriteTimeout. Returns the
  // byte count written, or nothing when the write failed or timed out.
  virtual std::optional<std::size_t> write(std::span<const std::uint8_t> report) = 0;
  // Asks the device for its input report now, on its control pipe (HID GET_REPORT), instead of
  // waiting for it to send one. The answer goes into buffer report-ID byte first (0 for devices
  // without report IDs), cut to buffer.size(); returns its byte count, or nothing when the device
  // refuses or does not answer, or the backend cannot ask. Called only by the window's thread,
  // like write(). A device may not answer GET_REPORT at all: then waiting for a report is all
  // that is left.
  virtual std::optional<std::size_t> getInputReport(std::span<std::uint8_t> /*buffer*/) {
    return std::nullopt;
  }
};

// Why a device could not be opened, in the system's own words.
struct OpenFailure {
  bool accessDenied = false;    // the user lacks permission (EACCES/EPERM, ERROR_ACCESS_DENIED)
  std::uint32_t errorCode = 0;  // the system's error code (errno, GetLastError)
  std::string reason;           // the system's own text for it (strerror, FormatMessage), UTF-8
};

struct OpenResult {
  std::unique_ptr<BackendConnection> connection;  // null when the device could not be opened
  OpenFailure failure;                            // why, when connection is null
};

class HidBackend {
 public:
  virtual ~HidBackend() = default;
  // The HID devices present now, in the order the system lists them.
  virtual std::vector<BackendDeviceInfo> listDevices() = 0;
  // Opens a device for reading and writing; without a connection, the failure says why.
  virtual OpenResult open(const std::string& instanceId) = 0;
  // The device's product string as UTF-16, at most 254 characters; nothing when it cannot be read.
  virtual std::optional<std::u16string> productString(const std::string& instanceId) = 0;
  // The device's serial number string as UTF-16, at most 254 characters; nothing when it has
  // none or it cannot be read.
  virtual std::optional<std::u16string> serialNumberString(const std::string& /*instanceId*/) {
    return std::nullopt;
  }
  virtual HidCaps caps(const std::string& instanceId) = 0;
};

}  // namespace hid

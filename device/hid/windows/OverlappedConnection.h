// An opened HID device on Windows: overlapped reads and writes on one handle. A write then never
// waits for the input thread's pending read, a read returns within its time-out, and a write that
// the device has not taken within its limit is cancelled and reported as failed.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "device/hid/HidBackend.h"
#include "device/hid/windows/OwnedHandle.h"

namespace hid::win {

class OverlappedConnection final : public BackendConnection {
 public:
  // handle was opened with FILE_FLAG_OVERLAPPED. Each read asks for inputReportLength bytes: the
  // HID class driver refuses a read shorter than the device's InputReportByteLength.
  OverlappedConnection(OwnedHandle handle, std::size_t inputReportLength,
                       std::chrono::milliseconds writeLimit = WriteTimeout);
  // Cancels what is still pending and waits for the system to give its buffers back.
  ~OverlappedConnection() override;

  OverlappedConnection(const OverlappedConnection&) = delete;
  OverlappedConnection& operator=(const OverlappedConnection&) = delete;

  // A read that is still pending when the time-out passes stays pending and is waited for again by
  // the next call, so no report is lost between two calls. A read that completes with an error or
  // without data is NoData; a read the system refuses to start is Failed with GetLastError().
  ReadResult read(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout) override;

  // While a timed-out write has not yet been given back by the system, later writes fail at once.
  std::optional<std::size_t> write(std::span<const std::uint8_t> report) override;

  // HidD_GetInputReport: the class driver's GET_REPORT request for report ID 0.
  std::optional<std::size_t> getInputReport(std::span<std::uint8_t> buffer) override;

 private:
  struct Transfer;
  bool finishStuckWrite();

  OwnedHandle handle_;
  std::chrono::milliseconds writeLimit_;
  std::size_t inputReportLength_;
  std::unique_ptr<Transfer> read_;   // used by the input thread only
  std::unique_ptr<Transfer> write_;  // used by the window's thread only
};

}  // namespace hid::win

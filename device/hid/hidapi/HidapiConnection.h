// An opened device: reads through hidapi on the input thread, writes through a channel of its
// own with a time limit.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "device/hid/HidBackend.h"
#include "device/hid/hidapi/BoundedWriter.h"

namespace hid {

// Where input reports come from; hidapi's hid_read_timeout behind a seam the tests can fill.
class ReportSource {
 public:
  virtual ~ReportSource() = default;
  // As hid_read_timeout: the byte count read into `into`, 0 when nothing came within timeoutMs,
  // -1 on failure with the system's error code left in errno / GetLastError (or none at all).
  virtual int read(std::span<std::uint8_t> into, int timeoutMs) = 0;
};

// Where GET_REPORT requests go; hidapi's hid_get_input_report behind a seam the tests can fill.
class ReportRequester {
 public:
  virtual ~ReportRequester() = default;
  // As hid_get_input_report: into[0] holds the report ID asked for, and the answer comes back
  // report-ID byte first; the byte count, or -1 when the device refused or did not answer.
  virtual int getInputReport(std::span<std::uint8_t> into) = 0;
};

class HidapiConnection final : public BackendConnection {
 public:
  // requester may be null: the connection then cannot ask for a report.
  HidapiConnection(std::unique_ptr<ReportSource> source, bool usesReportIds,
                   std::unique_ptr<ReportSink> sink, std::chrono::milliseconds writeLimit,
                   std::unique_ptr<ReportRequester> requester = nullptr);

  // hidapi gives the reports of devices without report IDs without their leading 0 byte; this
  // puts it back, so every report arrives report-ID first, as Windows' own reads give it. A
  // failure without a system code, which is how hidapi reports a gone device, reads as
  // os::deviceGoneError(). A report longer than `buffer` is cut to it.
  ReadResult read(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout) override;

  std::optional<std::size_t> write(std::span<const std::uint8_t> report) override;

  // Asks for report ID 0, the only one the generator has, and for as many bytes as buffer holds:
  // the caller sizes it to the device's input report.
  std::optional<std::size_t> getInputReport(std::span<std::uint8_t> buffer) override;

 private:
  std::unique_ptr<ReportSource> source_;  // read by the input thread only
  bool prependReportId_;
  // Room for any report a descriptor may declare, so hidraw never cuts one short.
  std::vector<std::uint8_t> readBuffer_;
  BoundedWriter writer_;
  std::unique_ptr<ReportRequester> requester_;  // the window's thread only
};

// hidapi's reads of the device at `path`; null when it cannot be opened.
std::unique_ptr<ReportSource> openHidapiReportSource(const std::string& path);
// hidapi's GET_REPORT requests to the device at `path`, through a handle of their own (hidapi
// keeps per-handle error text that the input thread's reads rewrite); null when it cannot be
// opened.
std::unique_ptr<ReportRequester> openHidapiReportRequester(const std::string& path);

}  // namespace hid

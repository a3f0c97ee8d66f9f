#include "device/hid/hidapi/HidapiConnection.h"

#include <hidapi.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "device/hid/ReportDescriptor.h"
#include "device/hid/hidapi/OsHidAccess.h"

namespace hid {

namespace {

// The report-ID byte of devices that have no report IDs.
constexpr std::uint8_t NoReportId = 0;
constexpr std::size_t ReportIdBytes = 1;
// The longest GET_REPORT answer hidraw can be asked for (the ioctl's size field).
constexpr std::size_t MaxGetReportBytes = (1u << 14) - 1;

class HidapiReportSource final : public ReportSource {
 public:
  explicit HidapiReportSource(hid_device* device) : device_(device) {}
  ~HidapiReportSource() override { hid_close(device_); }

  HidapiReportSource(const HidapiReportSource&) = delete;
  HidapiReportSource& operator=(const HidapiReportSource&) = delete;

  int read(std::span<std::uint8_t> into, int timeoutMs) override {
    return hid_read_timeout(device_, into.data(), into.size(), timeoutMs);
  }

 private:
  hid_device* device_;
};

class HidapiReportRequester final : public ReportRequester {
 public:
  explicit HidapiReportRequester(hid_device* device) : device_(device) {}
  ~HidapiReportRequester() override { hid_close(device_); }

  HidapiReportRequester(const HidapiReportRequester&) = delete;
  HidapiReportRequester& operator=(const HidapiReportRequester&) = delete;

  int getInputReport(std::span<std::uint8_t> into) override {
    return hid_get_input_report(device_, into.data(), into.size());
  }

 private:
  hid_device* device_;
};

}  // namespace

HidapiConnection::HidapiConnection(std::unique_ptr<ReportSource> source, bool usesReportIds,
                                   std::unique_ptr<ReportSink> sink,
                                   std::chrono::milliseconds writeLimit,
                                   std::unique_ptr<ReportRequester> requester)
    : source_(std::move(source)),
      prependReportId_(!usesReportIds),
      readBuffer_(ReportIdBytes + MaxReportDataBytes),
      writer_(std::move(sink), writeLimit),
      requester_(std::move(requester)) {}

ReadResult HidapiConnection::read(std::span<std::uint8_t> buffer,
                                  std::chrono::milliseconds timeout) {
  const std::size_t offset = prependReportId_ ? ReportIdBytes : 0;
  readBuffer_[0] = NoReportId;
  const int timeoutMs =
      static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(timeout.count(), 0, INT_MAX));
  os::clearSystemError();
  const int count = source_->read(std::span(readBuffer_).subspan(offset), timeoutMs);
  if (count == 0) {
    return ReadResult{ReadResult::Status::Timeout, 0, 0};
  }
  if (count < 0) {
    std::uint32_t code = os::lastSystemError();
    if (code == 0) {
      code = os::deviceGoneError();
    }
    return ReadResult{ReadResult::Status::Failed, 0, code};
  }
  const std::size_t delivered =
      std::min(static_cast<std::size_t>(count), readBuffer_.size() - offset) + offset;
  const std::size_t length = std::min(delivered, buffer.size());
  if (length == 0) {
    return ReadResult{ReadResult::Status::NoData, 0, 0};  // the caller has no room for any byte
  }
  std::memcpy(buffer.data(), readBuffer_.data(), length);
  return ReadResult{ReadResult::Status::Report, length, 0};
}

std::optional<std::size_t> HidapiConnection::write(std::span<const std::uint8_t> report) {
  return writer_.write(report);
}

std::optional<std::size_t> HidapiConnection::getInputReport(std::span<std::uint8_t> buffer) {
  if (!requester_ || buffer.empty()) {
    return std::nullopt;
  }
  // Asked for as many bytes as the caller has room for: hidraw's request carries its length in a
  // 14-bit field, so a buffer sized for any report (MaxReportDataBytes) would not even reach the
  // device.
  std::vector<std::uint8_t> answer(std::min(buffer.size(), MaxGetReportBytes));
  answer[0] = NoReportId;
  const int count = requester_->getInputReport(answer);
  if (count <= 0) {
    return std::nullopt;
  }
  const std::size_t length = std::min(static_cast<std::size_t>(count), answer.size());
  std::memcpy(buffer.data(), answer.data(), length);
  return length;
}

std::unique_ptr<ReportRequester> openHidapiReportRequester(const std::string& path) {
  hid_device* device = hid_open_path(path.c_str());
  if (device == nullptr) {
    return nullptr;
  }
  return std::make_unique<HidapiReportRequester>(device);
}

std::unique_ptr<ReportSource> openHidapiReportSource(const std::string& path) {
  hid_device* device = hid_open_path(path.c_str());
  if (device == nullptr) {
    return nullptr;
  }
  return std::make_unique<HidapiReportSource>(device);
}

}  // namespace hid

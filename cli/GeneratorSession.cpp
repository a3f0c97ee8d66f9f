#include "cli/GeneratorSession.h"

#include <algorithm>
#include <utility>

#include "device/hid/WideText.h"
#include "protocol/GeneratorIdentity.h"

GeneratorSession::GeneratorSession(std::unique_ptr<hid::HidBackend> backend,
                                   std::unique_ptr<hid::DeviceChangeSource> changes,
                                   CliEventLoop& loop, std::optional<std::string> devicePath)
    : loop_(loop),
      devicePath_(std::move(devicePath)),
      controller_(std::move(backend), loop, std::move(changes)) {
  controller_.OnArrival = [this](hid::HidDevice& device) {
    if (!isCandidate(device)) {
      return;
    }
    candidates_.push_back(&device);
    if (!started_) {
      return;  // present at start: not a plug
    }
    if (onPlug) {
      onPlug(device.instanceId(), hid::utf8FromUtf16(device.ProductName()));
    }
    if (bindOnArrival && bound_ == nullptr && tryBind(device) && onBound) {
      onBound(boundNode_);
    }
  };
  controller_.OnDeviceUnplug = [this](hid::HidDevice& device) {
    const auto found = std::find(candidates_.begin(), candidates_.end(), &device);
    if (found == candidates_.end()) {
      return;
    }
    candidates_.erase(found);
    const std::string node = device.instanceId();
    if (&device == bound_) {
      release();
      lost_ = true;
    }
    if (onUnplug) {
      onUnplug(node);
    }
  };
  controller_.OnDeviceData = [this](hid::HidDevice& device, std::uint8_t /*reportId*/,
                                    const std::uint8_t* data, std::uint16_t size) {
    // A report shorter than the generator's is not one of its reports.
    if (&device != bound_ || size < ReportDataLength) {
      return;
    }
    TReportData report{};
    std::copy_n(data, ReportDataLength, report.begin());
    latest_ = report;
    ++reportCount_;
    if (onReport) {
      onReport(report);
    }
  };
  // Read errors of a gone device come before its unplug; the unplug is what the tool reports.
  controller_.OnDeviceDataError = [](hid::HidDevice&, std::uint32_t) {};
}

GeneratorSession::~GeneratorSession() {
  release();
}

bool GeneratorSession::isCandidate(hid::HidDevice& device) {
  if (devicePath_) {
    return device.instanceId() == *devicePath_;
  }
  // The IDs first, as the panel does: the product string is read only from a device that has them.
  return HasGeneratorIds(device.Attributes().VendorID, device.Attributes().ProductID) &&
         ProductNameHasGeneratorTag(device.ProductName());
}

std::optional<std::string> GeneratorSession::bind() {
  loop_.runPending();  // the controller's first rescan, with its arrivals
  started_ = true;
  for (hid::HidDevice* device : candidates_) {
    if (tryBind(*device)) {
      return std::nullopt;
    }
  }
  if (!problems_.empty()) {
    return problems_.front();
  }
  if (devicePath_) {
    return "no HID device " + *devicePath_;
  }
  return "no generator found";
}

bool GeneratorSession::tryBind(hid::HidDevice& device) {
  // One open: the check-out's own, which keeps why it failed.
  if (!device.CheckOut()) {
    if (device.openFailure()) {
      const OpenProbe refused{false, *device.openFailure()};
      problems_.push_back("cannot open " + device.instanceId() + ": " +
                          openProblemText(device.instanceId(), refused));
    }
    return false;
  }
  bound_ = &device;
  boundNode_ = device.instanceId();
  lost_ = false;
  return true;
}

void GeneratorSession::release() {
  if (bound_ != nullptr) {
    controller_.CheckIn(bound_);
  }
}

bool GeneratorSession::waitForReport(std::uint64_t seen, Clock::time_point deadline) {
  return loop_.runUntil(deadline, [&] { return reportCount_ > seen || lost_; }) &&
         reportCount_ > seen;
}

bool GeneratorSession::write(const TReportBuffer& report) {
  if (bound_ == nullptr) {
    return false;
  }
  // The device declares its output length, report-ID byte included; never past the buffer, and
  // the whole report when it declares none.
  const std::uint32_t declared = bound_->Caps().OutputReportByteLength;
  const auto length = declared == 0 ? static_cast<std::uint32_t>(report.size())
                                    : std::min<std::uint32_t>(declared, report.size());
  std::uint32_t written = 0;
  return bound_->WriteFile(report.data(), length, written);
}

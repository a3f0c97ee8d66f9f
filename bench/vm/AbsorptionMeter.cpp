#include "bench/vm/AbsorptionMeter.h"

#include <utility>

namespace bench {

class AbsorptionMeter::Connection : public hid::BackendConnection {
 public:
  Connection(AbsorptionMeter& meter, std::unique_ptr<hid::BackendConnection> wrapped)
      : meter_(meter), wrapped_(std::move(wrapped)) {}

  hid::ReadResult read(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout) override {
    const hid::ReadResult result = wrapped_->read(buffer, timeout);
    meter_.afterRead(result.status == hid::ReadResult::Status::Report);
    return result;
  }

  std::optional<std::size_t> write(std::span<const std::uint8_t> report) override {
    return wrapped_->write(report);
  }

 private:
  AbsorptionMeter& meter_;
  std::unique_ptr<hid::BackendConnection> wrapped_;
};

AbsorptionMeter::AbsorptionMeter(std::unique_ptr<hid::HidBackend> wrapped,
                                 std::chrono::duration<double> limit,
                                 std::function<std::uint64_t()> paintsSoFar)
    : wrapped_(std::move(wrapped)),
      paintsSoFar_(std::move(paintsSoFar)),
      limit_(limit),
      window_(limit) {}

void AbsorptionMeter::afterRead(bool gotReport) {
  std::lock_guard lock(mutex_);
  const bool wasOpen = window_.opened();
  if (window_.afterRead(gotReport)) {
    printCount("absorb_paints", paintsSoFar_() - paintsAtOpen_);
    window_.printFigures();
    window_ = AbsorptionWindow(limit_);
  } else if (!wasOpen && window_.opened()) {
    paintsAtOpen_ = paintsSoFar_();
  }
}

std::vector<hid::BackendDeviceInfo> AbsorptionMeter::listDevices() {
  return wrapped_->listDevices();
}

hid::OpenResult AbsorptionMeter::open(const std::string& instanceId) {
  hid::OpenResult opened = wrapped_->open(instanceId);
  if (opened.connection) {
    opened.connection = std::make_unique<Connection>(*this, std::move(opened.connection));
  }
  return opened;
}

std::optional<std::u16string> AbsorptionMeter::productString(const std::string& instanceId) {
  return wrapped_->productString(instanceId);
}

hid::HidCaps AbsorptionMeter::caps(const std::string& instanceId) {
  return wrapped_->caps(instanceId);
}

}  // namespace bench

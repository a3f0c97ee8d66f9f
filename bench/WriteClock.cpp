#include "bench/WriteClock.h"

#include <utility>

namespace bench {

class WriteClock::Connection : public hid::BackendConnection {
 public:
  Connection(WriteClock& clock, std::unique_ptr<hid::BackendConnection> wrapped)
      : clock_(clock), wrapped_(std::move(wrapped)) {}

  hid::ReadResult read(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout) override {
    return wrapped_->read(buffer, timeout);
  }

  std::optional<std::size_t> write(std::span<const std::uint8_t> report) override {
    // Noted before the backend's own work: the measurement ends where the window hands over.
    clock_.lastWriteCall_.store(Clock::now().time_since_epoch().count());
    ++clock_.writeCalls_;
    return wrapped_->write(report);
  }

 private:
  WriteClock& clock_;
  std::unique_ptr<hid::BackendConnection> wrapped_;
};

WriteClock::WriteClock(std::unique_ptr<hid::HidBackend> wrapped) : wrapped_(std::move(wrapped)) {}

Clock::time_point WriteClock::lastWriteCall() const {
  return Clock::time_point(Clock::duration(lastWriteCall_.load()));
}

std::vector<hid::BackendDeviceInfo> WriteClock::listDevices() {
  return wrapped_->listDevices();
}

hid::OpenResult WriteClock::open(const std::string& instanceId) {
  hid::OpenResult opened = wrapped_->open(instanceId);
  if (opened.connection) {
    opened.connection = std::make_unique<Connection>(*this, std::move(opened.connection));
  }
  return opened;
}

std::optional<std::u16string> WriteClock::productString(const std::string& instanceId) {
  return wrapped_->productString(instanceId);
}

hid::HidCaps WriteClock::caps(const std::string& instanceId) {
  return wrapped_->caps(instanceId);
}

}  // namespace bench

#include "bench/WriteClock.h"

#include <utility>

namespace bench {

class WriteClock::Connection : public ForwardingConnection {
 public:
  Connection(WriteClock& clock, std::unique_ptr<hid::BackendConnection> wrapped)
      : ForwardingConnection(std::move(wrapped)), clock_(clock) {}

  std::optional<std::size_t> write(std::span<const std::uint8_t> report) override {
    // Noted before the backend's own work: the measurement ends where the window hands over.
    clock_.lastWriteCall_.store(Clock::now().time_since_epoch().count());
    ++clock_.writeCalls_;
    return ForwardingConnection::write(report);
  }

 private:
  WriteClock& clock_;
};

WriteClock::WriteClock(std::unique_ptr<hid::HidBackend> wrapped)
    : ForwardingBackend(std::move(wrapped)) {}

Clock::time_point WriteClock::lastWriteCall() const {
  return Clock::time_point(Clock::duration(lastWriteCall_.load()));
}

std::unique_ptr<hid::BackendConnection> WriteClock::wrap(
    std::unique_ptr<hid::BackendConnection> opened) {
  return std::make_unique<Connection>(*this, std::move(opened));
}

}  // namespace bench

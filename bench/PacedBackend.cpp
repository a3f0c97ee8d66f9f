#include "bench/PacedBackend.h"

#include <algorithm>
#include <thread>
#include <utility>

namespace bench {

namespace {

// How far the schedule may fall behind before it starts afresh: a reader that stalls briefly
// gets the reports it missed at once, as from a device's queue, but a stream that begins after
// an idle spell does not arrive as one burst of everything "due" meanwhile.
constexpr auto MaxBacklog = std::chrono::milliseconds(100);

}  // namespace

class PacedBackend::Connection : public ForwardingConnection {
 public:
  Connection(PacedBackend& backend, std::unique_ptr<hid::BackendConnection> wrapped)
      : ForwardingConnection(std::move(wrapped)), backend_(backend) {}

  hid::ReadResult read(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout) override {
    const auto readStarted = Clock::now();
    if (nextReport_ > readStarted) {
      if (nextReport_ - readStarted > timeout) {
        std::this_thread::sleep_for(timeout);
        return {hid::ReadResult::Status::Timeout};
      }
      std::this_thread::sleep_until(nextReport_);
    }
    const hid::ReadResult result = ForwardingConnection::read(buffer, timeout);
    if (result.status == hid::ReadResult::Status::Report) {
      ++backend_.reports_;
      nextReport_ = std::max(nextReport_ + backend_.period_, Clock::now() - MaxBacklog);
    }
    return result;
  }

 private:
  PacedBackend& backend_;
  Clock::time_point nextReport_{};  // only the connection's input thread reads
};

PacedBackend::PacedBackend(std::unique_ptr<hid::HidBackend> wrapped, double reportsPerSecond)
    : ForwardingBackend(std::move(wrapped)),
      period_(std::chrono::duration_cast<Clock::duration>(
          std::chrono::duration<double>(1.0 / reportsPerSecond))) {}

std::unique_ptr<hid::BackendConnection> PacedBackend::wrap(
    std::unique_ptr<hid::BackendConnection> opened) {
  return std::make_unique<Connection>(*this, std::move(opened));
}

}  // namespace bench

#include "bench/vm/AbsorptionMeter.h"

#include <utility>

namespace bench {

class AbsorptionMeter::Connection : public ForwardingConnection {
 public:
  Connection(AbsorptionMeter& meter, std::unique_ptr<hid::BackendConnection> wrapped)
      : ForwardingConnection(std::move(wrapped)), meter_(meter) {}

  hid::ReadResult read(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout) override {
    const hid::ReadResult result = ForwardingConnection::read(buffer, timeout);
    meter_.afterRead(result.status == hid::ReadResult::Status::Report);
    return result;
  }

 private:
  AbsorptionMeter& meter_;
};

AbsorptionMeter::AbsorptionMeter(std::unique_ptr<hid::HidBackend> wrapped,
                                 std::chrono::duration<double> limit,
                                 std::function<std::uint64_t()> paintsSoFar)
    : ForwardingBackend(std::move(wrapped)),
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

std::unique_ptr<hid::BackendConnection> AbsorptionMeter::wrap(
    std::unique_ptr<hid::BackendConnection> opened) {
  return std::make_unique<Connection>(*this, std::move(opened));
}

}  // namespace bench

// A HID backend that lets the reports of the backend it wraps through at a device's pace: at
// most one per period, each on an absolute deadline, so that a late read does not slow the pace
// of the ones after it. A real generator sends 1 000 (full speed) or 8 000 (high speed) reports a
// second however fast it is read.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>

#include "bench/BenchFigures.h"
#include "bench/ForwardingBackend.h"

namespace bench {

class PacedBackend : public ForwardingBackend {
 public:
  PacedBackend(std::unique_ptr<hid::HidBackend> wrapped, double reportsPerSecond);

  // Reports let through so far, on every connection; any thread.
  std::size_t reports() const { return reports_.load(); }

 protected:
  std::unique_ptr<hid::BackendConnection> wrap(
      std::unique_ptr<hid::BackendConnection> opened) override;

 private:
  class Connection;

  Clock::duration period_;
  std::atomic<std::size_t> reports_{0};
};

}  // namespace bench

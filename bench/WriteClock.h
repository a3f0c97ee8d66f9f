// A HID backend that notes the moment of every report write and passes everything on to the
// backend it wraps: the end point of a "key to wire" measurement.
#pragma once

#include <atomic>
#include <memory>

#include "bench/BenchFigures.h"
#include "bench/ForwardingBackend.h"

namespace bench {

class WriteClock : public ForwardingBackend {
 public:
  explicit WriteClock(std::unique_ptr<hid::HidBackend> wrapped);

  // When the last write call started, and how many write calls there were.
  Clock::time_point lastWriteCall() const;
  std::size_t writeCalls() const { return writeCalls_.load(); }

 protected:
  std::unique_ptr<hid::BackendConnection> wrap(
      std::unique_ptr<hid::BackendConnection> opened) override;

 private:
  class Connection;

  std::atomic<Clock::rep> lastWriteCall_{0};
  std::atomic<std::size_t> writeCalls_{0};
};

}  // namespace bench

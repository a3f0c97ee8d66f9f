// A HID backend that notes the moment of every report write and passes everything on to the
// backend it wraps: the end point of a "key to wire" measurement.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchFigures.h"
#include "device/hid/HidBackend.h"

namespace bench {

class WriteClock : public hid::HidBackend {
 public:
  explicit WriteClock(std::unique_ptr<hid::HidBackend> wrapped);

  // When the last write call started, and how many write calls there were.
  Clock::time_point lastWriteCall() const;
  std::size_t writeCalls() const { return writeCalls_.load(); }

  std::vector<hid::BackendDeviceInfo> listDevices() override;
  hid::OpenResult open(const std::string& instanceId) override;
  std::optional<std::u16string> productString(const std::string& instanceId) override;
  hid::HidCaps caps(const std::string& instanceId) override;

 private:
  class Connection;

  std::unique_ptr<hid::HidBackend> wrapped_;
  std::atomic<Clock::rep> lastWriteCall_{0};
  std::atomic<std::size_t> writeCalls_{0};
};

}  // namespace bench

// A HID backend that passes every call on to the backend it wraps, for the benchmarks' meters to
// derive from: a meter overrides only the calls it watches, and the connections it opens wrap
// the wrapped backend's the same way.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "device/hid/HidBackend.h"

namespace bench {

class ForwardingConnection : public hid::BackendConnection {
 public:
  explicit ForwardingConnection(std::unique_ptr<hid::BackendConnection> wrapped);

  hid::ReadResult read(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout) override;
  std::optional<std::size_t> write(std::span<const std::uint8_t> report) override;

 private:
  std::unique_ptr<hid::BackendConnection> wrapped_;
};

class ForwardingBackend : public hid::HidBackend {
 public:
  explicit ForwardingBackend(std::unique_ptr<hid::HidBackend> wrapped);

  std::vector<hid::BackendDeviceInfo> listDevices() override;
  // Opens through the wrapped backend and hands what it opened to wrap().
  hid::OpenResult open(const std::string& instanceId) final;
  std::optional<std::u16string> productString(const std::string& instanceId) override;
  hid::HidCaps caps(const std::string& instanceId) override;

 protected:
  // The connection the caller gets for one the wrapped backend opened; never given null.
  virtual std::unique_ptr<hid::BackendConnection> wrap(
      std::unique_ptr<hid::BackendConnection> opened) = 0;

 private:
  std::unique_ptr<hid::HidBackend> wrapped_;
};

}  // namespace bench

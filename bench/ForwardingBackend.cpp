#include "bench/ForwardingBackend.h"

#include <utility>

namespace bench {

ForwardingConnection::ForwardingConnection(std::unique_ptr<hid::BackendConnection> wrapped)
    : wrapped_(std::move(wrapped)) {}

hid::ReadResult ForwardingConnection::read(std::span<std::uint8_t> buffer,
                                           std::chrono::milliseconds timeout) {
  return wrapped_->read(buffer, timeout);
}

std::optional<std::size_t> ForwardingConnection::write(std::span<const std::uint8_t> report) {
  return wrapped_->write(report);
}

ForwardingBackend::ForwardingBackend(std::unique_ptr<hid::HidBackend> wrapped)
    : wrapped_(std::move(wrapped)) {}

std::vector<hid::BackendDeviceInfo> ForwardingBackend::listDevices() {
  return wrapped_->listDevices();
}

std::unique_ptr<hid::BackendConnection> ForwardingBackend::open(const std::string& instanceId) {
  auto connection = wrapped_->open(instanceId);
  if (!connection) {
    return nullptr;
  }
  return wrap(std::move(connection));
}

std::optional<std::u16string> ForwardingBackend::productString(const std::string& instanceId) {
  return wrapped_->productString(instanceId);
}

hid::HidCaps ForwardingBackend::caps(const std::string& instanceId) {
  return wrapped_->caps(instanceId);
}

}  // namespace bench

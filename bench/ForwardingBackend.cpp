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

hid::OpenResult ForwardingBackend::open(const std::string& instanceId) {
  hid::OpenResult opened = wrapped_->open(instanceId);
  if (opened.connection) {
    opened.connection = wrap(std::move(opened.connection));
  }
  return opened;
}

std::optional<std::u16string> ForwardingBackend::productString(const std::string& instanceId) {
  return wrapped_->productString(instanceId);
}

hid::HidCaps ForwardingBackend::caps(const std::string& instanceId) {
  return wrapped_->caps(instanceId);
}

}  // namespace bench

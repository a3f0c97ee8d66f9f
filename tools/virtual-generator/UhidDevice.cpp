#include "tools/virtual-generator/UhidDevice.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace {

[[noreturn]] void throwErrno(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

template <std::size_t N>
void copyText(std::uint8_t (&field)[N], const std::string& text) {
  // The kernel reads these as C strings: keep the last byte 0.
  const std::size_t length = std::min(text.size(), N - 1);
  std::memcpy(field, text.data(), length);
  field[length] = 0;
}

uhid_event eventOfType(std::uint32_t type) {
  uhid_event event;
  std::memset(&event, 0, sizeof event);
  event.type = type;
  return event;
}

}  // namespace

UhidDevice::UhidDevice(const std::string& path) {
  fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
  if (fd_ < 0) {
    throwErrno("cannot open " + path);
  }
}

UhidDevice::~UhidDevice() {
  if (created_) {
    try {
      destroy();
    } catch (const std::system_error&) {
      // Closing the node removes the device as well.
    }
  }
  ::close(fd_);
}

void UhidDevice::create(const DeviceIdentity& identity,
                        std::span<const std::uint8_t> reportDescriptor) {
  uhid_event event = eventOfType(UHID_CREATE2);
  auto& request = event.u.create2;
  copyText(request.name, identity.name);
  copyText(request.phys, "tivolan-virtual-generator");
  copyText(request.uniq, identity.serial);
  if (reportDescriptor.size() > sizeof request.rd_data) {
    throw std::system_error(std::make_error_code(std::errc::invalid_argument),
                            "report descriptor too long");
  }
  request.rd_size = static_cast<std::uint16_t>(reportDescriptor.size());
  std::copy(reportDescriptor.begin(), reportDescriptor.end(), request.rd_data);
  request.bus = identity.bus;
  request.vendor = identity.vendorId;
  request.product = identity.productId;
  request.version = identity.version;
  write(event, "UHID_CREATE2");
  created_ = true;
}

void UhidDevice::destroy() {
  write(eventOfType(UHID_DESTROY), "UHID_DESTROY");
  created_ = false;
}

void UhidDevice::sendInput(std::span<const std::uint8_t> report) {
  uhid_event event = eventOfType(UHID_INPUT2);
  if (report.size() > sizeof event.u.input2.data) {
    throw std::system_error(std::make_error_code(std::errc::message_size), "input report");
  }
  event.u.input2.size = static_cast<std::uint16_t>(report.size());
  std::copy(report.begin(), report.end(), event.u.input2.data);
  write(event, "UHID_INPUT2");
}

void UhidDevice::replyGetReport(std::uint32_t requestId, std::uint16_t error,
                                std::span<const std::uint8_t> report) {
  uhid_event event = eventOfType(UHID_GET_REPORT_REPLY);
  auto& reply = event.u.get_report_reply;
  reply.id = requestId;
  reply.err = error;
  const std::size_t length = std::min(report.size(), sizeof reply.data);
  reply.size = static_cast<std::uint16_t>(length);
  std::copy_n(report.begin(), length, reply.data);
  write(event, "UHID_GET_REPORT_REPLY");
}

void UhidDevice::replySetReport(std::uint32_t requestId, std::uint16_t error) {
  uhid_event event = eventOfType(UHID_SET_REPORT_REPLY);
  event.u.set_report_reply.id = requestId;
  event.u.set_report_reply.err = error;
  write(event, "UHID_SET_REPORT_REPLY");
}

std::optional<uhid_event> UhidDevice::readEvent() {
  uhid_event event;
  const ssize_t got = ::read(fd_, &event, sizeof event);
  if (got < 0) {
    if (errno == EAGAIN || errno == EINTR) {
      return std::nullopt;
    }
    throwErrno("read from uhid");
  }
  return event;
}

void UhidDevice::write(const uhid_event& event, const char* what) {
  const ssize_t written = ::write(fd_, &event, sizeof event);
  if (written < 0) {
    throwErrno(what);
  }
}

// One device on the kernel's user-space HID driver (/dev/uhid): created and removed at will,
// fed input reports, and telling us what the kernel asks of it.
#pragma once

#include <linux/uhid.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>

struct DeviceIdentity {
  std::string name;    // what hidapi shows as the product string
  std::string serial;  // hidapi's serial number (the device's "uniq")
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;
  std::uint16_t bus = 0;
  std::uint16_t version = 0;
};

class UhidDevice {
 public:
  // Opens the uhid node; throws std::system_error when it cannot.
  explicit UhidDevice(const std::string& path);
  ~UhidDevice();
  UhidDevice(const UhidDevice&) = delete;
  UhidDevice& operator=(const UhidDevice&) = delete;

  // For poll(): readable when the kernel has an event for us.
  int fd() const { return fd_; }
  bool created() const { return created_; }

  // The kernel then adds the HID device (and its hidraw node) on its own time; UHID_START
  // tells when it is bound. These throw std::system_error when the kernel refuses.
  void create(const DeviceIdentity& identity, std::span<const std::uint8_t> reportDescriptor);
  void destroy();
  void sendInput(std::span<const std::uint8_t> report);
  void replyGetReport(std::uint32_t requestId, std::uint16_t error,
                      std::span<const std::uint8_t> report);
  void replySetReport(std::uint32_t requestId, std::uint16_t error);

  // The next event from the kernel, or nothing when none is waiting.
  std::optional<uhid_event> readEvent();

 private:
  void write(const uhid_event& event, const char* what);

  int fd_ = -1;
  bool created_ = false;
};

// The hidraw devices the kernel lists in sysfs, read without opening any of them. hidapi 0.13's
// own listing (hid_enumerate) dereferences a null node name when a device goes while it lists, so
// a device pulled at the wrong moment would end the program; every step here tolerates a device
// that vanishes half-way: it is left out.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace hid {

struct HidrawDevice {
  std::string path;  // "/dev/hidraw3"
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;
  // UTF-8, as the kernel gives it. A USB device's own product string, nothing when it has none;
  // for other devices (Bluetooth, I2C, uhid) the HID device's name.
  std::optional<std::string> product;
  // The HID device's own name in sysfs ("0003:1234:0003.0064"). The kernel numbers HID devices
  // afresh each time, so it tells a re-plugged device from the one that had its node before.
  std::string hidDeviceName;
  // UTF-8: the serial number the kernel keeps for the HID device (a USB device's own serial
  // number string, what a uhid device was created with); nothing when it has none.
  std::optional<std::string> serialNumber;
};

// What tells one hidraw node's device from every other, read without the device's strings: what
// a listing needs, the strings being read afterwards of the few devices whose IDs call for them.
struct HidrawNode {
  std::string path;  // "/dev/hidraw3"
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;
  // As HidrawDevice's.
  std::string hidDeviceName;
};

// Tells whether a node ("hidraw3") is ready to be listed.
using HidrawNodeCheck = std::function<bool(const std::string& node)>;

// Every hidraw node below classDir (normally HidrawClassDir) that isReady accepts, in the order of
// their numbers.
std::vector<HidrawDevice> listHidrawDevices(const std::filesystem::path& classDir,
                                            const HidrawNodeCheck& isReady);

// The same nodes as listHidrawDevices, each with only its IDs and its HID device's name.
std::vector<HidrawNode> listHidrawNodes(const std::filesystem::path& classDir,
                                        const HidrawNodeCheck& isReady);

// The one node ("hidraw3") below classDir, whatever udev is doing with it; nothing when it is not
// a hidraw node's name or its records cannot be read (the device has gone). For what sysfs alone
// tells, such as the product string of a device already listed: udev works on a listed device
// again whenever its access changes, and a listing that waits for udev leaves it out meanwhile.
std::optional<HidrawDevice> readHidrawDevice(const std::filesystem::path& classDir,
                                             const std::string& node);

}  // namespace hid

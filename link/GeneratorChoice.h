// Which generator a program binds, as its user named it: any generator, the device at a node
// (--device), or the generator with a USB serial number string (--serial), for a bench with two of
// them. Both binding rules take one; a device it does not admit is never bound, nor opened.
#pragma once

#include <optional>
#include <string>

#include "device/hid/HidDevice.h"

struct GeneratorChoice {
  // The device's node as the system names it (a hidraw path), whatever its product string.
  std::optional<std::string> devicePath;
  // The serial number string exactly as the device reports it (UTF-8, as `tivolanctl list`
  // shows it).
  std::optional<std::string> serialNumber;

  // Whether device may be bound, by its node and serial number alone; the identity check is the
  // binding rule's. The serial number is read without opening the device, so a device of another
  // serial number stays closed; one whose serial number cannot be read is not admitted.
  bool admits(hid::HidDevice& device) const;
  // Whether a device that reports this serial number string (empty: none) may be bound; for a
  // listing that reads the strings from the backend itself.
  bool admitsSerialNumber(const std::u16string& serial) const;
  // What to say when nothing admitted was found: "no generator found", "no HID device PATH",
  // "no generator with serial number SN".
  std::string noneFoundText() const;
};

#include "link/GeneratorChoice.h"

#include "device/hid/WideText.h"

bool GeneratorChoice::admits(hid::HidDevice& device) const {
  if (devicePath && device.instanceId() != *devicePath) {
    return false;
  }
  // Read only when asked for: a device's strings are read from the device itself.
  return !serialNumber || admitsSerialNumber(device.SerialNumber());
}

bool GeneratorChoice::admitsSerialNumber(const std::u16string& serial) const {
  return !serialNumber || hid::utf8FromUtf16(serial) == *serialNumber;
}

std::string GeneratorChoice::noneFoundText() const {
  if (devicePath) {
    return "no HID device " + *devicePath;
  }
  if (serialNumber) {
    return "no generator with serial number " + *serialNumber;
  }
  return "no generator found";
}

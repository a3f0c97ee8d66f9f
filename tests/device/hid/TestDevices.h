// Simulated devices as the tests describe them.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "device/hid/sim/SimulatedBackend.h"

namespace hid::test {

// The IDs of a device the tests treat as "the generator"; the HID layer gives them no meaning.
inline constexpr std::uint16_t TestVendorId = 0x1234;
inline constexpr std::uint16_t TestProductId = 0x0003;
inline constexpr std::uint16_t OtherVendorId = 0x046d;
inline constexpr std::uint16_t OtherProductId = 0xc077;

inline SimulatedBackend::DeviceProfile deviceProfile(std::uint16_t vid, std::uint16_t pid,
                                                     std::u16string product = u"Device") {
  SimulatedBackend::DeviceProfile profile;
  profile.vendorId = vid;
  profile.productId = pid;
  profile.productString = std::move(product);
  return profile;
}

}  // namespace hid::test

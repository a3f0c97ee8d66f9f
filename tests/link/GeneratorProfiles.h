// The simulated devices the link, window and tool tests plug: the generator, a device with other
// IDs, and one with the generator's IDs but not its product string.
#pragma once

#include <string>
#include <utility>

#include "device/hid/sim/SimulatedBackend.h"
#include "protocol/GeneratorIdentity.h"

inline hid::SimulatedBackend::DeviceProfile generatorProfile(
    std::u16string product = u"Quorvel DDS") {
  hid::SimulatedBackend::DeviceProfile profile;
  profile.vendorId = GenVendorId;
  profile.productId = GenProductId;
  profile.productString = std::move(product);
  return profile;
}

// A mouse.
inline hid::SimulatedBackend::DeviceProfile otherProfile() {
  hid::SimulatedBackend::DeviceProfile profile;
  profile.vendorId = 0x046d;
  profile.productId = 0xc077;
  profile.productString = u"USB Optical Mouse";
  return profile;
}

// A device with the generator's IDs whose product string lacks the tag.
inline hid::SimulatedBackend::DeviceProfile idOnlyProfile() {
  return generatorProfile(u"Vendor Test Board");
}

// How the generator is told apart from every other HID device: its USB IDs and a word in its
// product string. The panel, the command-line tool and the virtual generator all use these.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

inline constexpr std::uint16_t GenVendorId = 0x1234;
inline constexpr std::uint16_t GenProductId = 0x0003;
// Compared with the product string once its ASCII capitals are lowered.
inline constexpr std::u16string_view GenProductTag = u"quorvel";

constexpr bool HasGeneratorIds(std::uint16_t vendorId, std::uint16_t productId) {
  return vendorId == GenVendorId && productId == GenProductId;
}
// True when the product string holds GenProductTag once its ASCII capitals are lowered; every
// other character is compared as it stands.
bool ProductNameHasGeneratorTag(std::u16string_view productName);
// Both tests: the generator's IDs and the product word.
bool IsGeneratorIdentity(std::uint16_t vendorId, std::uint16_t productId,
                         std::u16string_view productName);
// A product string that matches: the tag with its first letter a capital (so that the
// case-folded match is put to work) followed by rest, for the virtual and simulated generators.
std::u16string GeneratorProductName(std::u16string_view rest);
std::string GeneratorProductName(std::string_view rest);  // UTF-8

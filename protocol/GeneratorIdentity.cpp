#include "protocol/GeneratorIdentity.h"

#include <algorithm>
#include <string>

namespace {

constexpr char16_t asciiLower(char16_t c) {
  return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

constexpr char16_t asciiUpper(char16_t c) {
  return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

}  // namespace

bool ProductNameHasGeneratorTag(std::u16string_view productName) {
  std::u16string lowered(productName);
  std::transform(lowered.begin(), lowered.end(), lowered.begin(), asciiLower);
  return lowered.find(GenProductTag) != std::u16string::npos;
}

bool IsGeneratorIdentity(std::uint16_t vendorId, std::uint16_t productId,
                         std::u16string_view productName) {
  return HasGeneratorIds(vendorId, productId) && ProductNameHasGeneratorTag(productName);
}

std::u16string GeneratorProductName(std::u16string_view rest) {
  std::u16string name(GenProductTag);
  if (!name.empty()) {
    name.front() = asciiUpper(name.front());
  }
  return name + std::u16string(rest);
}

std::string GeneratorProductName(std::string_view rest) {
  // The tag is ASCII, so each of its UTF-16 units is one UTF-8 byte.
  std::string name;
  for (const char16_t c : GeneratorProductName(std::u16string_view{})) {
    name += static_cast<char>(c);
  }
  return name + std::string(rest);
}

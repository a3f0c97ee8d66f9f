#include "device/hid/windows/ProductStringBuffer.h"

#include <algorithm>
#include <string_view>

#include "device/hid/WideText.h"

namespace hid {

std::u16string productStringFromBuffer(std::span<const char16_t> buffer) {
  const auto end = std::find(buffer.begin(), buffer.end(), u'\0');
  const std::u16string_view text(buffer.data(), static_cast<std::size_t>(end - buffer.begin()));
  return utf16FromUtf16(text, MaxProductStringUnits);
}

}  // namespace hid

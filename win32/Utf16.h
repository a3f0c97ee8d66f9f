// The panel's UTF-16 texts as Windows' wide strings, which are UTF-16 too.
#pragma once

#include <string>

#include "device/hid/WideText.h"

namespace win32 {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows' wide characters are UTF-16 units");

inline std::wstring WideFromUtf16(const std::u16string& text) {
  return std::wstring(text.begin(), text.end());
}

inline std::u16string Utf16FromWide(const std::wstring& text) {
  return std::u16string(text.begin(), text.end());
}

}  // namespace win32

#include "device/hid/windows/SystemErrorText.h"

// clang-format off
#include <windows.h>
// clang-format on

#include <string>

#include "device/hid/WideText.h"

namespace hid::win {

std::string systemErrorText(std::uint32_t code) {
  wchar_t* text = nullptr;
  // The system allocates the text, so no length of ours can cut it.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  if (length == 0 || text == nullptr) {
    return {};
  }
  std::u16string units(text, text + length);
  LocalFree(text);
  while (!units.empty() &&
         (units.back() == u'\r' || units.back() == u'\n' || units.back() == u' ')) {
    units.pop_back();
  }
  return utf8FromUtf16(units);
}

}  // namespace hid::win

// Product strings come from hidapi as wchar_t text (UTF-32 on Linux and macOS, UTF-16 on Windows)
// or from sysfs as UTF-8. The controller keeps them as UTF-16; Windows' device paths and error
// texts go the other way, to the UTF-8 the HID layer hands on. These conversions never pass on an
// invalid sequence.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace hid {

// The longest product string the controller keeps, in UTF-16 units (as Windows' HID services cut
// it).
inline constexpr std::size_t MaxProductStringUnits = 254;

// Code points that UTF-16 cannot carry (surrogates, values above U+10FFFF) become U+FFFD. The
// result stops before the first character that would not fit in maxUnits whole, so a surrogate
// pair is never split.
std::u16string utf16FromUtf32(std::u32string_view text,
                              std::size_t maxUnits = MaxProductStringUnits);

// The same for UTF-16 input: a surrogate without its partner becomes U+FFFD.
std::u16string utf16FromUtf16(std::u16string_view text,
                              std::size_t maxUnits = MaxProductStringUnits);

// The same for UTF-8 input: each byte that does not start a well-formed sequence (a stray
// continuation byte, a cut-off, over-long or surrogate encoding) becomes U+FFFD.
std::u16string utf16FromUtf8(std::string_view text, std::size_t maxUnits = MaxProductStringUnits);

// Dispatches on the width of wchar_t.
std::u16string utf16FromWide(std::wstring_view text, std::size_t maxUnits = MaxProductStringUnits);

// UTF-16 to UTF-8, uncut: a surrogate without its partner becomes U+FFFD, so the result is always
// well-formed.
std::string utf8FromUtf16(std::u16string_view text);

}  // namespace hid

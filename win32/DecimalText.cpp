#include "win32/DecimalText.h"

#include <windows.h>

#include <array>
#include <charconv>
#include <cmath>
#include <string_view>

namespace win32 {

namespace {

constexpr int ShownDecimals = 1;

bool isBlank(wchar_t c) {
  return c == L' ' || c == L'\t' || c == L'\u00A0';
}

}  // namespace

std::wstring UserDecimalSeparator() {
  // LOCALE_SDECIMAL holds at most three characters and the terminator.
  std::array<wchar_t, 8> separator{};
  const int length = GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, separator.data(),
                                     static_cast<int>(separator.size()));
  if (length <= 1) {
    return L".";
  }
  return std::wstring(separator.data(), static_cast<std::size_t>(length - 1));
}

std::wstring FormatOneDecimal(double value, const std::wstring& separator) {
  // std::to_chars rounds the exact binary value and sends halves to the even neighbour, which
  // printf-style formatting does not promise.
  std::array<char, 400> digits{};  // enough for any finite double in fixed notation
  const auto [end, error] = std::to_chars(digits.data(), digits.data() + digits.size(), value,
                                          std::chars_format::fixed, ShownDecimals);
  const std::string_view text =
      error == std::errc{} ? std::string_view(digits.data(), end) : std::string_view("0.0");
  const bool allZero = text.find_first_not_of("-0.") == std::string_view::npos;
  std::wstring shown;
  for (const char c : text) {
    if (c == '-' && allZero) {
      continue;
    }
    if (c == '.') {
      shown += separator;
    } else {
      shown += static_cast<wchar_t>(c);
    }
  }
  return shown;
}

double ParseDecimal(const std::wstring& text, const std::wstring& separator) {
  std::size_t first = 0;
  std::size_t last = text.size();
  while (first < last && isBlank(text[first])) {
    ++first;
  }
  while (last > first && isBlank(text[last - 1])) {
    --last;
  }
  // Rewritten in the C locale's terms for std::from_chars, character by character; anything that
  // cannot be part of a number makes the whole text unreadable.
  std::string plain;
  for (std::size_t i = first; i < last;) {
    const wchar_t c = text[i];
    if (!separator.empty() && text.compare(i, separator.size(), separator) == 0) {
      plain += '.';
      i += separator.size();
      continue;
    }
    if ((c >= L'0' && c <= L'9') || c == L'.' || c == L'-' || c == L'+') {
      plain += static_cast<char>(c);
      ++i;
      continue;
    }
    return 0.0;
  }
  std::string_view number(plain);
  // from_chars takes no plus sign; a sign is allowed only in front.
  if (!number.empty() && number.front() == '+') {
    number.remove_prefix(1);
    if (!number.empty() && number.front() == '-') {
      return 0.0;
    }
  }
  if (number.empty()) {
    return 0.0;
  }
  double value = 0.0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value,
                                            std::chars_format::fixed);
  if (error != std::errc{} || end != number.data() + number.size() || !std::isfinite(value)) {
    return 0.0;
  }
  return value;
}

bool IsNumberCharacter(wchar_t c, const std::wstring& separator) {
  return (c >= L'0' && c <= L'9') || c == L'-' || c == L'+' ||
         separator.find(c) != std::wstring::npos;
}

}  // namespace win32

/*
 * Reads the program's strings straight from its string table resource, then fills in placeholders
 * and decimal signs. format() works on what text() returns, and text() takes an empty result from
 * stringTableText as "not in this block". Language and decimal sign are set at construction, so a
 * later change of the user's settings does not reach an existing object.
 */
#include "win32-response/WindowTexts.h"

#include "text/FixedText.h"
#include "win32-response/WideUtf8.h"

namespace {

// The blocks Texts.rc holds.
constexpr LANGID EnglishBlock = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
constexpr LANGID FrenchBlock = MAKELANGID(LANG_FRENCH, SUBLANG_FRENCH);
// A string table stores its texts in bundles of 16, each counted (a length, then UTF-16).
constexpr UINT TextsPerBundle = 16;

}  // namespace

std::wstring stringTableText(UINT id, LANGID language) {
  const HMODULE module = GetModuleHandleW(nullptr);
  // Bundles are numbered from 1: id 35 is in bundle 35 / 16 + 1 = 3, at place 35 % 16 = 3.
  const HRSRC found =
      FindResourceExW(module, RT_STRING, MAKEINTRESOURCEW(id / TextsPerBundle + 1), language);
  if (found == nullptr) {
    return {};
  }
  const HGLOBAL loaded = LoadResource(module, found);
  const auto* at = static_cast<const WCHAR*>(loaded != nullptr ? LockResource(loaded) : nullptr);
  if (at == nullptr) {
    return {};
  }
  const WCHAR* end = at + SizeofResource(module, found) / sizeof(WCHAR);
  // Steps over the texts in front, a length unit plus that many characters at a time. An id
  // without a text still has its place, with length 0, so the step is then 1.
  for (UINT index = 0; index < id % TextsPerBundle && at < end; ++index) {
    at += 1 + *at;
  }
  // The length is read once at is known to lie inside the resource; a text that would run past the
  // end counts as absent.
  if (at >= end || at + 1 + *at > end) {
    return {};
  }
  return std::wstring(at + 1, *at);
}

WindowLanguage userWindowLanguage() {
  return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_FRENCH ? WindowLanguage::French
                                                                  : WindowLanguage::English;
}

WindowTexts::WindowTexts(WindowLanguage language, std::wstring decimal)
    : language_(language), decimal_(std::move(decimal)) {}

WindowTexts WindowTexts::forUser() {
  wchar_t decimal[8] = {};
  if (GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, decimal, 8) <= 0) {
    decimal[0] = L'.';
    decimal[1] = L'\0';
  }
  return WindowTexts(userWindowLanguage(), decimal);
}

std::wstring WindowTexts::text(UINT id) const {
  if (language_ == WindowLanguage::French) {
    if (std::wstring french = stringTableText(id, FrenchBlock); !french.empty()) {
      return french;
    }
  }
  return stringTableText(id, EnglishBlock);
}

std::wstring WindowTexts::format(UINT id, std::initializer_list<std::wstring_view> args) const {
  const std::wstring pattern = text(id);
  std::wstring out;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == L'%' && i + 1 < pattern.size() && pattern[i + 1] >= L'1' &&
        pattern[i + 1] <= L'9') {
      const auto index = static_cast<std::size_t>(pattern[i + 1] - L'1');
      // A placeholder without an argument stays as written: with two arguments, %2 is replaced and
      // %3 is copied, percent sign included.
      if (index < args.size()) {
        out += *(args.begin() + index);
        ++i;
        continue;
      }
    }
    out += pattern[i];
  }
  return out;
}

std::wstring WindowTexts::number(double value, int decimals) const {
  std::wstring text = win32::WideFromUtf8(fixedText(value, decimals));
  if (const auto point = text.find(L'.'); point != std::wstring::npos) {
    text.replace(point, 1, decimal_);
  }
  return text;
}

// tivolan-response.exe's texts in the user's language, as the Qt window's: French where the
// user's UI language is French, English otherwise, from the program's string table (Texts.rc);
// numbers with the user's decimal sign and no group separator, as the Qt window writes them.
//
// Each text is looked up in the chosen language's own block (FindResourceExW with that language)
// rather than through LoadStringW: LoadStringW picks the block by the thread's UI language with
// fallbacks of the system's own (the user's, the system's, then any block), which
// SetThreadUILanguage changes for the whole thread and which differ between Windows versions and
// Wine; asking for the block by its language gives the same words everywhere, and a text the French
// block lacks falls back to the English one, never to another language.
#pragma once

#include <windows.h>

#include <initializer_list>
#include <string>
#include <string_view>

enum class WindowLanguage { English, French };

// French where the user's UI language is French (GetUserDefaultUILanguage), English otherwise.
WindowLanguage userWindowLanguage();

class WindowTexts {
 public:
  // decimal: the decimal sign numbers are written with.
  WindowTexts(WindowLanguage language, std::wstring decimal);
  // The user's UI language and the decimal sign of the user's locale (LOCALE_SDECIMAL).
  static WindowTexts forUser();

  WindowLanguage language() const { return language_; }
  const std::wstring& decimal() const { return decimal_; }

  // The text of id (TextIds.h) in the window's language; English where that has none.
  std::wstring text(UINT id) const;
  // The text with %1, %2… replaced by the arguments in one pass, so an argument that holds a
  // "%2" (a device's name) stays as it is.
  std::wstring format(UINT id, std::initializer_list<std::wstring_view> args) const;
  // value with that many decimals and the decimal sign.
  std::wstring number(double value, int decimals) const;

 private:
  WindowLanguage language_;
  std::wstring decimal_;
};

// The text of id in the string table's block of that language; empty when the block has none.
std::wstring stringTableText(UINT id, LANGID language);

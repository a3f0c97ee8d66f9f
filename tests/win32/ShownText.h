// What the window shows, as text a test compares and prints: colours as "r,g,b", numbers with the
// user's decimal separator.
#pragma once

#include <windows.h>

#include <string>

#include "win32/DecimalText.h"

inline std::string colourText(COLORREF colour) {
  return std::to_string(GetRValue(colour)) + "," + std::to_string(GetGValue(colour)) + "," +
         std::to_string(GetBValue(colour));
}

// text with each dot written as the user's decimal separator, as the fields write numbers.
inline std::wstring withUserSeparator(const std::wstring& text) {
  const std::wstring separator = win32::UserDecimalSeparator();
  std::wstring shown;
  for (const wchar_t c : text) {
    shown += c == L'.' ? separator : std::wstring(1, c);
  }
  return shown;
}

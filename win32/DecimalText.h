// Numbers as the user reads and writes them in a numeric field: one decimal, the user's decimal
// separator, no thousands separator.
#pragma once

#include <string>

namespace win32 {

// The decimal separator of the user's locale settings (a dot when the system does not say).
std::wstring UserDecimalSeparator();

// value with one decimal, halves to the even neighbour, separator in place of the dot; a value
// that rounds to zero shows no sign.
std::wstring FormatOneDecimal(double value, const std::wstring& separator);

// What text says as a number with that separator (or a dot), blanks around it ignored, a leading
// + or - allowed. Empty and unreadable text, and infinities, give 0.0.
double ParseDecimal(const std::wstring& text, const std::wstring& separator);

// Whether c can be part of a number typed with that separator: a digit, the separator or a sign.
bool IsNumberCharacter(wchar_t c, const std::wstring& separator);

}  // namespace win32

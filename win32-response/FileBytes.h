// A file written whole under a wide path, which Windows names in UTF-16 (a standard stream takes
// the ANSI code page's names only).
#pragma once

#include <string>

namespace win32 {

// False when the file cannot be created or written whole.
bool WriteFileBytes(const std::wstring& path, const std::string& bytes);

}  // namespace win32

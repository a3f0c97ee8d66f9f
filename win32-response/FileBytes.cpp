/*
 * Replaces or creates a file with the given bytes in one write, and reports success only if all of
 * them were taken.
 */
#include "win32-response/FileBytes.h"

#include <windows.h>

namespace win32 {

bool WriteFileBytes(const std::wstring& path, const std::string& bytes) {
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return false;
  }
  DWORD written = 0;
  const bool ok =
      WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) != 0 &&
      written == bytes.size();
  // Closing comes first in the test, so a failed write still releases the handle.
  return CloseHandle(file) != 0 && ok;
}

}  // namespace win32

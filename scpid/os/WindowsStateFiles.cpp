/*
 * Reads a state file whole, replaces it by way of a temporary file, or renames it out of the way,
 * with Win32 calls. Paths arrive in UTF-8 and are widened at each call, and the system's messages
 * are turned back into UTF-8 for the caller. Open files are held by a small owning class, so an
 * early return closes them, and where that class's scope ends matters when a file is replaced.
 */
#include <windows.h>

#include <ctime>
#include <string>

#include "scpid/os/StateFiles.h"

namespace statefiles {
namespace {

std::wstring wide(const std::string& utf8) {
  // The first call only measures and the second fills: "é.txt" is 6 bytes and gives 5 units. The
  // size is passed, so no terminator is counted, and empty text gives an empty result.
  const int units =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring text(static_cast<std::size_t>(units), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), text.data(), units);
  return text;
}

// The default is evaluated at each call, so it reads the last error as it stands there; a caller
// that makes other system calls first must save the code and pass it.
std::string systemError(const std::string& what, DWORD code = GetLastError()) {
  wchar_t* words = nullptr;
  // The system allocates the buffer and puts its address in words, hence the cast and the
  // LocalFree below. Inserts are ignored because there are no arguments to fill a message's
  // placeholders.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&words), 0, nullptr);
  std::string text = what;
  text += ": ";
  if (length > 0) {
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, words, static_cast<int>(length), nullptr, 0,
                                          nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, words, static_cast<int>(length), utf8.data(), bytes, nullptr,
                        nullptr);
    // System messages usually end in a line break, which would split the caller's text.
    while (!utf8.empty() && (utf8.back() == '\n' || utf8.back() == '\r' || utf8.back() == ' ')) {
      utf8.pop_back();
    }
    text += utf8;
    LocalFree(words);
  } else {
    text += "error " + std::to_string(code);
  }
  return text;
}

class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() {
    // CreateFileW reports failure with this value, not with null. Copies are deleted because two
    // owners would close one handle twice.
    if (handle_ != INVALID_HANDLE_VALUE) {
      CloseHandle(handle_);
    }
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

}  // namespace

base::Result<std::optional<std::string>, std::string> readWhole(const std::string& path,
                                                                std::size_t limit) {
  // While this handle is open others may read the file, but not write, rename or delete it.
  const Handle file(CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) {
    const DWORD code = GetLastError();
    // A missing folder counts as a missing file, so both give an empty optional and not an error.
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) {
      return std::optional<std::string>{};
    }
    return base::fail(systemError(std::string("cannot open ") + path, code));
  }
  std::string text;
  char chunk[16 * 1024];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file.get(), chunk, sizeof chunk, &got, nullptr)) {
      return base::fail(systemError(std::string("cannot read ") + path));
    }
    if (got == 0) {
      break;
    }
    text.append(chunk, got);
    // The whole chunk is kept, so the result may pass limit by up to 16,384 bytes.
    if (text.size() > limit) {
      break;  // too long to be ours: the parser refuses it without the rest
    }
  }
  return std::optional<std::string>(std::move(text));
}

base::Result<void, std::string> replace(const std::string& directory, const std::string& path,
                                        const std::string& text) {
  // The process id keeps two processes from sharing a temporary file: "state" in process 4120
  // becomes "state.new-4120".
  std::string temporary = path;
  temporary += ".new-";
  temporary += std::to_string(GetCurrentProcessId());
  {
    // Opened without sharing, so the handle must be closed before the file can be moved; the
    // enclosing block ends its life in time.
    const Handle file(CreateFileW(wide(temporary).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
      return base::fail(systemError(std::string("cannot make a file in ") + directory));
    }
    DWORD written = 0;
    // The size is cut to 32 bits for the call, so a text of 4 GiB or more fails the comparison
    // with written.
    if (!WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
        written != text.size() || !FlushFileBuffers(file.get())) {
      const std::string problem = systemError(std::string("cannot write ") + temporary);
      DeleteFileW(wide(temporary).c_str());
      return base::fail(problem);
    }
  }
  // Write-through: the move reaches the disk before the call returns.
  if (!MoveFileExW(wide(temporary).c_str(), wide(path).c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    // Worded before the delete, which may set another last error.
    const std::string problem = systemError(std::string("cannot rename ") + temporary);
    DeleteFileW(wide(temporary).c_str());
    return base::fail(problem);
  }
  return {};
}

base::Result<void, std::string> moveAside(const std::string& path, const std::string& aside) {
  // Without MOVEFILE_REPLACE_EXISTING the move fails if aside already exists, unlike the POSIX
  // rename.
  if (!MoveFileExW(wide(path).c_str(), wide(aside).c_str(), MOVEFILE_WRITE_THROUGH)) {
    return base::fail(systemError("could not move it aside"));
  }
  return {};
}

char separator() {
  return '\\';
}

std::string utcStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  // Microsoft's gmtime_s takes the result first, the reverse of gmtime_r.
  gmtime_s(&utc, &now);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
  return text;
}

}  // namespace statefiles

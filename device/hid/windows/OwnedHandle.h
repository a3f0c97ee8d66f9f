// A Win32 handle (a device, an event), closed with its owner.
// The backend counts the handles it holds, so a test can prove that none is left open.
#pragma once

// clang-format off
#include <windows.h>
// clang-format on

#include <cstddef>
#include <cstdint>
#include <string>

namespace hid::win {

class OwnedHandle {
 public:
  OwnedHandle() = default;
  // Takes ownership of an open handle (INVALID_HANDLE_VALUE and null are "none").
  explicit OwnedHandle(HANDLE handle);
  ~OwnedHandle();
  OwnedHandle(OwnedHandle&& other) noexcept;
  OwnedHandle& operator=(OwnedHandle&& other) noexcept;
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;

  HANDLE get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }

 private:
  void close();
  HANDLE handle_ = nullptr;
};

// CreateFileW on a device path, shared for reading and writing with every other opener, as
// Windows' own HID clients open devices. access 0 reads attributes, strings and capabilities
// even of devices whose reports the system keeps to itself (keyboards, mice). On failure the
// handle is empty and GetLastError() tells why.
OwnedHandle openDevicePath(const std::wstring& path, DWORD access, DWORD flags = 0);

// Handles and other system objects of the HID backend open right now, in this process.
std::size_t openBackendObjectCount();

// For the backend's other system objects (SetupAPI lists, preparsed data): counted the same way.
void countObjectOpened();
void countObjectClosed();

}  // namespace hid::win

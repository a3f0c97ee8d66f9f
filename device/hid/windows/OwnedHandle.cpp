#include "device/hid/windows/OwnedHandle.h"

#include <atomic>
#include <utility>

namespace hid::win {

namespace {

// Handles are opened and closed on the window's thread and on input threads alike.
std::atomic<std::size_t> openObjects{0};

}  // namespace

OwnedHandle::OwnedHandle(HANDLE handle)
    : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {
  if (handle_ != nullptr) {
    countObjectOpened();
  }
}

OwnedHandle::~OwnedHandle() {
  close();
}

OwnedHandle::OwnedHandle(OwnedHandle&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)) {}

OwnedHandle& OwnedHandle::operator=(OwnedHandle&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

void OwnedHandle::close() {
  if (handle_ != nullptr) {
    CloseHandle(handle_);
    handle_ = nullptr;
    countObjectClosed();
  }
}

OwnedHandle openDevicePath(const std::wstring& path, DWORD access, DWORD flags) {
  const HANDLE handle = CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return OwnedHandle();  // GetLastError() still holds CreateFileW's code
  }
  return OwnedHandle(handle);
}

std::size_t openBackendObjectCount() {
  return openObjects.load();
}

void countObjectOpened() {
  ++openObjects;
}

void countObjectClosed() {
  --openObjects;
}

}  // namespace hid::win

/*
 * Turns arrivals and removals of HID device interfaces into calls of one handler. create makes a
 * message-only window, stores a pointer to its Window record in the window's user data and
 * registers for the notifications; start supplies the handler afterwards. The window procedure
 * finds the record through that pointer and drops a change that comes before start.
 */
#include "device/hid/windows/DeviceNotifyChangeSource.h"

// clang-format off
#include <windows.h>
#include <dbt.h>
// clang-format on

#include <utility>

#include "device/hid/windows/HidSdk.h"

namespace hid {

namespace {

constexpr wchar_t WindowClassName[] = L"TivolanHidDeviceChange";

}  // namespace

struct DeviceNotifyChangeSource::Window {
  HWND handle = nullptr;
  HDEVNOTIFY notification = nullptr;
  std::function<void()> onChange;

  // Ends the notification before its receiving window goes. Either handle may be null, as create
  // drops a half-built Window when a step fails. DestroyWindow works only on the thread that
  // created the window, so the source must be destroyed there.
  ~Window() {
    if (notification != nullptr) {
      UnregisterDeviceNotification(notification);
    }
    if (handle != nullptr) {
      DestroyWindow(handle);
    }
  }

  static LRESULT CALLBACK procedure(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DEVICECHANGE &&
        (wParam == DBT_DEVICEARRIVAL || wParam == DBT_DEVICEREMOVECOMPLETE)) {
      auto* window = reinterpret_cast<Window*>(GetWindowLongPtrW(handle, GWLP_USERDATA));
      if (window != nullptr && window->onChange) {
        // Copied first: the handler may destroy the source, and with it this window.
        const std::function<void()> onChange = window->onChange;
        onChange();
      }
      return TRUE;
    }
    return DefWindowProcW(handle, message, wParam, lParam);
  }
};

std::unique_ptr<DeviceNotifyChangeSource> DeviceNotifyChangeSource::create() {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = &Window::procedure;
  windowClass.hInstance = instance;
  windowClass.lpszClassName = WindowClassName;
  // A second source finds the class registered already.
  if (RegisterClassExW(&windowClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    return nullptr;
  }
  auto window = std::make_unique<Window>();
  window->handle = CreateWindowExW(0, WindowClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                   instance, nullptr);
  if (window->handle == nullptr) {
    return nullptr;
  }
  // The record's heap address stays the same when the unique_ptr moves into the source, so this
  // pointer holds until ~Window.
  SetWindowLongPtrW(window->handle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window.get()));

  DEV_BROADCAST_DEVICEINTERFACE_W filter{};
  filter.dbcc_size = sizeof(filter);
  filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  HidD_GetHidGuid(&filter.dbcc_classguid);
  window->notification =
      RegisterDeviceNotificationW(window->handle, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
  if (window->notification == nullptr) {
    return nullptr;
  }
  return std::unique_ptr<DeviceNotifyChangeSource>(new DeviceNotifyChangeSource(std::move(window)));
}

DeviceNotifyChangeSource::DeviceNotifyChangeSource(std::unique_ptr<Window> window)
    : window_(std::move(window)) {}

// Defaulted here because unique_ptr can delete Window only where the type is complete.
DeviceNotifyChangeSource::~DeviceNotifyChangeSource() = default;

// The loop goes unused: the handler runs directly inside the window procedure. Another start
// replaces the handler.
void DeviceNotifyChangeSource::start(EventLoop& /*loop*/, std::function<void()> onChange) {
  window_->onChange = std::move(onChange);
}

}  // namespace hid

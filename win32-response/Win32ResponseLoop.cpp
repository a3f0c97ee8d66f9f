/*
 * Runs a single-shot timer on a hidden message-only window, so callbacks arrive on the thread that
 * created the loop, while it dispatches messages. startTimer stores the callback, WM_TIMER reaches
 * the object through the window's user data, and fire runs the callback once.
 */
#include "win32-response/Win32ResponseLoop.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace {

constexpr wchar_t WindowClassName[] = L"TivolanResponseTimer";
constexpr UINT_PTR TimerId = 1;

}  // namespace

Win32ResponseLoop::Win32ResponseLoop(hid::EventLoop& posts) : posts_(posts) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = &Win32ResponseLoop::procedure;
  windowClass.hInstance = instance;
  windowClass.lpszClassName = WindowClassName;
  // Registered once for every loop of the program.
  RegisterClassExW(&windowClass);
  window_ = CreateWindowExW(0, WindowClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance,
                            nullptr);
  if (window_ == nullptr) {
    throw std::runtime_error("Win32ResponseLoop: the hidden window cannot be created");
  }
  // Messages sent during creation arrive before this is set; procedure sees null and passes them
  // on.
  SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

Win32ResponseLoop::~Win32ResponseLoop() {
  // Cleared first, so messages sent by DestroyWindow no longer reach this object.
  SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
  DestroyWindow(window_);
}

void Win32ResponseLoop::startTimer(std::chrono::milliseconds delay, std::function<void()> fire) {
  // Replaces any pending callback. A delay of 0 or below is raised to USER_TIMER_MINIMUM before
  // the unsigned cast.
  fire_ = std::move(fire);
  // Setting the timer of the same id again replaces it.
  SetTimer(window_, TimerId,
           static_cast<UINT>(
               std::max<std::chrono::milliseconds::rep>(delay.count(), USER_TIMER_MINIMUM)),
           nullptr);
}

void Win32ResponseLoop::stopTimer() {
  KillTimer(window_, TimerId);
  fire_ = nullptr;
}

void Win32ResponseLoop::fire() {
  // A Win32 timer repeats: this one is single-shot. What fires may start it again.
  KillTimer(window_, TimerId);
  // Moved to a local because the callback may call startTimer, which assigns fire_ while the
  // callback still runs.
  auto fire = std::move(fire_);
  fire_ = nullptr;
  // Empty when stopTimer ran with a WM_TIMER already queued, which KillTimer does not remove.
  if (fire) {
    fire();
  }
}

LRESULT CALLBACK Win32ResponseLoop::procedure(HWND window, UINT message, WPARAM wParam,
                                              LPARAM lParam) {
  auto* loop = reinterpret_cast<Win32ResponseLoop*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (loop != nullptr && message == WM_TIMER && wParam == TimerId) {
    loop->fire();
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

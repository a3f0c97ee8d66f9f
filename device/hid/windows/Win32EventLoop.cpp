#include "device/hid/windows/Win32EventLoop.h"

#include <windows.h>

#include <stdexcept>
#include <utility>

namespace hid {

namespace {

constexpr wchar_t WindowClassName[] = L"TivolanEventLoop";
// "Posted calls are waiting": the window's own message number.
constexpr UINT WakeUpMessage = WM_APP + 1;

}  // namespace

struct Win32EventLoop::Procedure {
  static LRESULT CALLBACK run(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* loop = reinterpret_cast<Win32EventLoop*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (loop != nullptr) {
      switch (message) {
        case WakeUpMessage:
          loop->runPosted();
          return 0;
        case WM_TIMER:
          loop->runTimer(wParam);
          return 0;
        default:
          break;
      }
    }
    return DefWindowProcW(window, message, wParam, lParam);
  }
};

Win32EventLoop::Win32EventLoop() {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = &Procedure::run;
  windowClass.hInstance = instance;
  windowClass.lpszClassName = WindowClassName;
  // A second loop of the program finds the class registered already.
  if (RegisterClassExW(&windowClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    throw std::runtime_error("Win32EventLoop: the window class cannot be registered");
  }
  window_ = CreateWindowExW(0, WindowClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance,
                            nullptr);
  if (window_ == nullptr) {
    throw std::runtime_error("Win32EventLoop: the hidden window cannot be created");
  }
  SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

Win32EventLoop::~Win32EventLoop() {
  // A wake-up still in the thread's queue finds no window and is dropped with it.
  SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
  DestroyWindow(window_);
}

void Win32EventLoop::post(std::function<void()> fn) {
  const std::lock_guard lock(mutex_);
  posted_.push_back(std::move(fn));
  if (!wakeUpPosted_) {
    wakeUpPosted_ = PostMessageW(window_, WakeUpMessage, 0, 0) != FALSE;
  }
}

void Win32EventLoop::runPosted() {
  // Only the calls queued by now: those posted while they run wait for the next wake-up, so a
  // device that reports without pause still leaves room for the window's own messages.
  std::size_t due = 0;
  {
    const std::lock_guard lock(mutex_);
    wakeUpPosted_ = false;
    due = posted_.size();
  }
  for (; due > 0; --due) {
    std::function<void()> fn;
    {
      const std::lock_guard lock(mutex_);
      // A call can pump messages itself (a rebinding pass does), and run the rest of the queue.
      if (posted_.empty()) {
        return;
      }
      fn = std::move(posted_.front());
      posted_.pop_front();
    }
    fn();
  }
  const std::lock_guard lock(mutex_);
  if (!posted_.empty() && !wakeUpPosted_) {
    wakeUpPosted_ = PostMessageW(window_, WakeUpMessage, 0, 0) != FALSE;
  }
}

void Win32EventLoop::watchReadable(int /*fd*/, std::function<void()> /*onReadable*/) {
  throw std::logic_error("Win32EventLoop: Windows reports device changes as window messages");
}

void Win32EventLoop::every(std::chrono::milliseconds period, std::function<void()> onTick) {
  const UINT_PTR id = nextTimerId_++;
  timers_.emplace(id, std::move(onTick));
  if (SetTimer(window_, id, static_cast<UINT>(period.count()), nullptr) == 0) {
    timers_.erase(id);
    throw std::runtime_error("Win32EventLoop: the system refused a timer");
  }
}

void Win32EventLoop::runTimer(unsigned long long timerId) {
  const auto found = timers_.find(timerId);
  if (found != timers_.end()) {
    found->second();
  }
}

}  // namespace hid

// What a user does to the Win32 window, as the window's controls receive it: messages sent to the
// real controls on the test's thread, which is the window's thread. Waits are bounded so that a
// fault fails the test instead of hanging it; they never check how fast anything is.
#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <string>

inline constexpr auto Watchdog = std::chrono::seconds(20);

// Handles every pending message of the thread, as the window's message loop does.
inline void processPendingMessages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

// Processes messages until done() holds; false when the watchdog fired first.
inline bool pumpUntil(const std::function<bool()>& done) {
  const auto giveUp = std::chrono::steady_clock::now() + Watchdog;
  processPendingMessages();
  while (!done()) {
    if (std::chrono::steady_clock::now() > giveUp) {
      return false;
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    processPendingMessages();
  }
  return true;
}

// A character typed into the control: the WM_CHAR that the message loop makes of a key press.
inline void typeKey(HWND control, wchar_t c) {
  SendMessageW(control, WM_CHAR, c, 1);
}

// Selects the edit's whole text and types text over it, one character at a time.
inline void typeOver(HWND edit, const std::wstring& text) {
  SetFocus(edit);
  SendMessageW(edit, EM_SETSEL, 0, -1);
  for (const wchar_t c : text) {
    typeKey(edit, c);
  }
}

// A key that is no character (arrows, Page Up): pressed and released.
inline void pressKey(HWND control, UINT virtualKey) {
  SendMessageW(control, WM_KEYDOWN, virtualKey, 1);
  SendMessageW(control, WM_KEYUP, virtualKey, 0xC0000001);
}

// A left click at a point of the control's client area.
inline void clickAt(HWND control, int x, int y) {
  const LPARAM at = MAKELPARAM(x, y);
  SendMessageW(control, WM_LBUTTONDOWN, MK_LBUTTON, at);
  SendMessageW(control, WM_LBUTTONUP, 0, at);
}

inline void doubleClick(HWND control) {
  const LPARAM at = MAKELPARAM(4, 4);
  SendMessageW(control, WM_LBUTTONDOWN, MK_LBUTTON, at);
  SendMessageW(control, WM_LBUTTONUP, 0, at);
  SendMessageW(control, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
  SendMessageW(control, WM_LBUTTONUP, 0, at);
}

// One notch of the mouse wheel over the control; positive turns away from the user.
inline void turnWheel(HWND control, int notches) {
  SendMessageW(control, WM_MOUSEWHEEL, MAKEWPARAM(0, notches * WHEEL_DELTA), 0);
}

inline std::wstring windowText(HWND window) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(
      static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

// The colour the screen shows at a point of the window's client area, read back from what was
// drawn there.
inline COLORREF pixelAt(HWND window, int x, int y) {
  RedrawWindow(window, nullptr, nullptr,
               RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  processPendingMessages();
  const HDC dc = GetDC(window);
  const COLORREF colour = GetPixel(dc, x, y);
  ReleaseDC(window, dc);
  return colour;
}

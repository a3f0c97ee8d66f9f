// The measurement driver's time and queue on the window thread's Win32 messages: one single-shot
// timer (a WM_TIMER of a message-only window of its own) and posts through the window's event
// loop, which the capture thread may call. Create it on the window's thread.
#pragma once

#include <windows.h>

#include <chrono>
#include <functional>

#include "device/hid/EventLoop.h"
#include "response/ResponseSeams.h"

class Win32ResponseLoop final : public ResponseLoop {
 public:
  // posts outlives the loop. Throws std::runtime_error when the system refuses the hidden window.
  explicit Win32ResponseLoop(hid::EventLoop& posts);
  ~Win32ResponseLoop() override;
  Win32ResponseLoop(const Win32ResponseLoop&) = delete;
  Win32ResponseLoop& operator=(const Win32ResponseLoop&) = delete;

  void startTimer(std::chrono::milliseconds delay, std::function<void()> fire) override;
  void stopTimer() override;
  void post(std::function<void()> fn) override { posts_.post(std::move(fn)); }

 private:
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void fire();

  hid::EventLoop& posts_;
  HWND window_ = nullptr;
  std::function<void()> fire_;
};

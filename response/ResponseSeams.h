// What the measurement driver needs from the program that runs it: its event loop's time and
// queue (Qt timers, Win32 timers and messages, tivolanctl's own loop) and its generator (an
// adapter of a few lines over the program's GeneratorLink).
#pragma once

#include <chrono>
#include <functional>

#include "protocol/GenState.h"

class ResponseLoop {
 public:
  virtual ~ResponseLoop() = default;
  // Calls fire once, after delay, on the driver's thread; replaces a timer not yet fired.
  virtual void startTimer(std::chrono::milliseconds delay, std::function<void()> fire) = 0;
  virtual void stopTimer() = 0;
  // Runs fn soon on the driver's thread. Called on the capture thread: it must be safe there.
  virtual void post(std::function<void()> fn) = 0;
};

class ResponseGenerator {
 public:
  virtual ~ResponseGenerator() = default;
  // Writes the control report to the bound generator; true when the device took it.
  virtual bool send(const TReportBuffer& report) = 0;
  // True once the bound generator has gone.
  virtual bool lost() const = 0;
};

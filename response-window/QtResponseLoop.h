// The measurement driver's time and queue on Qt's event loop: one single-shot timer, and posts
// queued to a context object (dropped once it is gone).
#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>

#include "response/ResponseSeams.h"

class QtResponseLoop final : public ResponseLoop {
 public:
  explicit QtResponseLoop(QObject* context);

  void startTimer(std::chrono::milliseconds delay, std::function<void()> fire) override;
  void stopTimer() override;
  void post(std::function<void()> fn) override;

 private:
  QObject* context_;
  QTimer timer_;
  std::function<void()> fire_;
};

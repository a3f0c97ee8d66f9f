/*
 * Keeps one pending callback beside a single-shot timer, and queues posted functions on the
 * context's event loop, even when posted from its own thread.
 */
#include "response-window/QtResponseLoop.h"

#include <QMetaObject>
#include <utility>

QtResponseLoop::QtResponseLoop(QObject* context) : context_(context) {
  timer_.setSingleShot(true);
  QObject::connect(&timer_, &QTimer::timeout, context_, [this] {
    // What fires may start the timer again.
    auto fire = std::move(fire_);
    fire_ = nullptr;
    if (fire) {
      fire();
    }
  });
}

void QtResponseLoop::startTimer(std::chrono::milliseconds delay, std::function<void()> fire) {
  // Replaces a callback still waiting, which then does not run: there is one slot.
  fire_ = std::move(fire);
  timer_.start(delay);
}

void QtResponseLoop::stopTimer() {
  timer_.stop();
  fire_ = nullptr;
}

void QtResponseLoop::post(std::function<void()> fn) {
  QMetaObject::invokeMethod(context_, std::move(fn), Qt::QueuedConnection);
}

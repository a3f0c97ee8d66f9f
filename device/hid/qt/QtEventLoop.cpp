/*
 * Turns the event loop's requests into Qt objects: a posted call becomes a queued invocation, a
 * descriptor a socket notifier and a period a repeating timer.
 */
#include "device/hid/qt/QtEventLoop.h"

#include <QMetaObject>
#include <QSocketNotifier>
#include <QTimer>
#include <utility>

namespace hid {

QtEventLoop::QtEventLoop() = default;
QtEventLoop::~QtEventLoop() = default;

void QtEventLoop::post(std::function<void()> fn) {
  // Queued on the context's thread (the window's), whichever thread posts.
  QMetaObject::invokeMethod(&context_, std::move(fn), Qt::QueuedConnection);
}

void QtEventLoop::watchReadable(int fd, std::function<void()> onReadable) {
  // The notifier fires again while unread data remains, so the handler must take it; it does not
  // close the descriptor.
  auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, &context_);
  QObject::connect(notifier, &QSocketNotifier::activated, &context_,
                   [onReadable = std::move(onReadable)] { onReadable(); });
}

void QtEventLoop::every(std::chrono::milliseconds period, std::function<void()> onTick) {
  auto* timer = new QTimer(&context_);
  QObject::connect(timer, &QTimer::timeout, &context_, [onTick = std::move(onTick)] { onTick(); });
  timer->start(period);
}

}  // namespace hid

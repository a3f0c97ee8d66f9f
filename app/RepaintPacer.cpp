#include "app/RepaintPacer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

RepaintPacer::RepaintPacer(QWidget* window) : QObject(window), window_(window) {
  deferred_.setSingleShot(true);
  deferred_.setTimerType(Qt::PreciseTimer);
  connect(&deferred_, &QTimer::timeout, this, [this] {
    // The window's pending paint pass, asked for again now that its frame has come. Until then
    // Qt has held back further requests: one is already on its way, as far as it knows.
    QCoreApplication::postEvent(window_, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
  });
  window->installEventFilter(this);
}

bool RepaintPacer::eventFilter(QObject* watched, QEvent* event) {
  // A top-level widget paints everything that changed in one pass, on this event.
  if (watched != window_ || event->type() != QEvent::UpdateRequest) {
    return false;
  }
  const auto now = std::chrono::steady_clock::now();
  const auto nextFrame = lastPass_ + FrameInterval;
  if (now >= nextFrame) {
    lastPass_ = now;
    return false;
  }
  if (!deferred_.isActive()) {
    deferred_.start(std::chrono::ceil<std::chrono::milliseconds>(nextFrame - now));
  }
  return true;
}

#include "bench/FirstPaintProbe.h"

#include <sys/resource.h>

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace bench {

namespace {

constexpr double KibPerMib = 1024.0;

}  // namespace

FirstPaintProbe::FirstPaintProbe(Clock::time_point mainStarted, QWidget* window)
    : mainStarted_(mainStarted), window_(window) {
  // On the application, so it sees the paint of every child widget as well.
  QCoreApplication::instance()->installEventFilter(this);
}

bool FirstPaintProbe::eventFilter(QObject* watched, QEvent* event) {
  if (!painted_ && event->type() == QEvent::Paint && watched->isWidgetType() &&
      static_cast<QWidget*>(watched)->window() == window_) {
    painted_ = true;
    // One paint pass draws every widget that needs it and flushes the frame before the event
    // loop takes up the next posted call: this one.
    QMetaObject::invokeMethod(
        this, [this] { paintDone(); }, Qt::QueuedConnection);
  }
  return false;
}

void FirstPaintProbe::paintDone() {
  const double milliseconds = microsecondsBetween(mainStarted_, Clock::now()) / 1000.0;
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  printFigure("startup_ms", milliseconds);
  printFigure("peak_rss_mib", static_cast<double>(usage.ru_maxrss) / KibPerMib);
  QCoreApplication::quit();
}

}  // namespace bench

#include "bench/vm/PaintTally.h"

#include <QCoreApplication>
#include <QEvent>

namespace bench {

PaintTally::PaintTally() : QObject(QCoreApplication::instance()) {
  QCoreApplication::instance()->installEventFilter(this);
}

bool PaintTally::eventFilter(QObject* /*watched*/, QEvent* event) {
  if (event->type() == QEvent::Paint) {
    paints_.fetch_add(1, std::memory_order_relaxed);
  }
  return false;
}

}  // namespace bench

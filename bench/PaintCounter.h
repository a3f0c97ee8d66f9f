// Counts the paint events of one widget: how often the window redraws what the reports change.
#pragma once

#include <QEvent>
#include <QObject>
#include <QWidget>
#include <cstddef>

namespace bench {

class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
  std::size_t paints = 0;

 protected:
  bool eventFilter(QObject* /*watched*/, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      ++paints;
    }
    return false;
  }
};

}  // namespace bench

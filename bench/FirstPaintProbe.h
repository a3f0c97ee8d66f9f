// Measures a program's start: from the first line of its main to the end of the first paint of
// its window, and its peak resident memory at that moment; prints both and ends the event loop.
// The panel and the bare window use the same probe, so the two are measured alike.
#pragma once

#include <QObject>

#include "bench/BenchFigures.h"

class QWidget;

namespace bench {

class FirstPaintProbe : public QObject {
 public:
  // mainStarted: taken on main's first line. Watches every widget of window.
  FirstPaintProbe(Clock::time_point mainStarted, QWidget* window);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void paintDone();

  Clock::time_point mainStarted_;
  QWidget* window_;
  bool painted_ = false;
};

}  // namespace bench

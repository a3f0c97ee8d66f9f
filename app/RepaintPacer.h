// Paces a window's repaints to a screen's refresh: at most one paint pass per frame, however often
// its widgets change. A generator streams up to 8 000 reports a second, each of which changes the
// window's controls at once; painting each of them would cost far more than the reports
// themselves, for frames no screen shows. The widgets' states change as before; only drawing
// them waits, by less than one frame, and then draws the latest state.
#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>

class QWidget;

class RepaintPacer final : public QObject {
 public:
  // About 60 frames a second, a common screen's refresh rate.
  static constexpr std::chrono::milliseconds FrameInterval{16};

  // Paces window (a top-level widget) for as long as it exists; owned by it.
  explicit RepaintPacer(QWidget* window);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* window_;
  std::chrono::steady_clock::time_point lastPass_{};
  // Runs only while a paint pass waits for its frame, so a window at rest never wakes up.
  QTimer deferred_;
};

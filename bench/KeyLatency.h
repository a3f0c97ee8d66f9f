// How long the window takes to answer a key press: a "user" thread posts key presses to a widget
// at a human pace, as the window system would, and the application notes when each one has been
// handled.
#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "bench/BenchFigures.h"

namespace bench {

// A key press that carries the moment it was posted.
class StampedKeyEvent : public QKeyEvent {
 public:
  explicit StampedKeyEvent(int key)
      : QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier), postedAt(Clock::now()) {}
  const Clock::time_point postedAt;
};

// The application, noting for each stamped key press how long it took from its posting until its
// handling had returned.
class KeyLatencyApplication : public QApplication {
 public:
  using QApplication::QApplication;

  bool notify(QObject* receiver, QEvent* event) override;

  // Window thread only, while no presser runs.
  std::vector<double> takeLatenciesMs();
  // Any thread.
  bool keyInFlight() const { return keyInFlight_.load(); }
  void markKeyInFlight() { keyInFlight_.store(true); }

 private:
  std::vector<double> latenciesMs_;
  std::atomic<bool> keyInFlight_{false};
};

// Posts a key press to target every `interval`, one at a time: the next one only once the last
// has been handled. Keys alternate between Up and Down.
class KeyPresser {
 public:
  KeyPresser(KeyLatencyApplication& application, QObject* target,
             std::chrono::milliseconds interval);
  ~KeyPresser();  // stops and joins

  KeyPresser(const KeyPresser&) = delete;
  KeyPresser& operator=(const KeyPresser&) = delete;

 private:
  void run(std::chrono::milliseconds interval);

  KeyLatencyApplication& application_;
  QObject* target_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace bench

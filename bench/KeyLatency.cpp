#include "bench/KeyLatency.h"

#include <QInputDevice>
#include <utility>

namespace bench {

bool KeyLatencyApplication::notify(QObject* receiver, QEvent* event) {
  const auto* stamped = dynamic_cast<const StampedKeyEvent*>(event);
  if (stamped == nullptr) {
    return QApplication::notify(receiver, event);
  }
  const Clock::time_point postedAt = stamped->postedAt;
  const bool handled = QApplication::notify(receiver, event);
  latenciesMs_.push_back(microsecondsBetween(postedAt, Clock::now()) / 1000.0);
  keyInFlight_.store(false);
  return handled;
}

std::vector<double> KeyLatencyApplication::takeLatenciesMs() {
  return std::exchange(latenciesMs_, {});
}

KeyPresser::KeyPresser(KeyLatencyApplication& application, QObject* target,
                       std::chrono::milliseconds interval)
    : application_(application), target_(target) {
  // Key events name their keyboard, which Qt creates on first use as a child of the
  // application: that must happen here, on the application's thread.
  QInputDevice::primaryKeyboard();
  thread_ = std::thread([this, interval] { run(interval); });
}

KeyPresser::~KeyPresser() {
  stop_.store(true);
  thread_.join();
}

void KeyPresser::run(std::chrono::milliseconds interval) {
  bool up = true;
  while (!stop_.load()) {
    std::this_thread::sleep_for(interval);
    if (application_.keyInFlight()) {
      continue;  // a user does not type ahead of a window that has not answered
    }
    application_.markKeyInFlight();
    QCoreApplication::postEvent(target_, new StampedKeyEvent(up ? Qt::Key_Up : Qt::Key_Down));
    up = !up;
  }
}

}  // namespace bench

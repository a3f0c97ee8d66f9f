// Counts the paint events of every widget of the application, for the figures of a thread that
// is not the window's.
#pragma once

#include <QObject>
#include <atomic>
#include <cstdint>

namespace bench {

class PaintTally : public QObject {
 public:
  // Watches every object of the application from now on; the application owns the tally.
  PaintTally();

  std::uint64_t paints() const { return paints_.load(std::memory_order_relaxed); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::atomic<std::uint64_t> paints_{0};
};

}  // namespace bench

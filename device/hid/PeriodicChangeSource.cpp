#include "device/hid/PeriodicChangeSource.h"

#include <algorithm>
#include <utility>

namespace hid {

// Shared with the loop's timer, which EventLoop gives no way to stop.
struct PeriodicChangeSource::State {
  Snapshot snapshot;
  std::vector<std::string> lastSeen;  // sorted
  std::function<void()> onChange;     // empty once the source is gone
  bool active = false;

  std::vector<std::string> look() {
    std::vector<std::string> seen = snapshot();
    std::sort(seen.begin(), seen.end());
    return seen;
  }
};

PeriodicChangeSource::PeriodicChangeSource(std::chrono::milliseconds period, Snapshot snapshot)
    : period_(period), state_(std::make_shared<State>()) {
  state_->snapshot = std::move(snapshot);
}

PeriodicChangeSource::~PeriodicChangeSource() {
  state_->active = false;
  state_->onChange = nullptr;
}

void PeriodicChangeSource::start(EventLoop& loop, std::function<void()> onChange) {
  state_->onChange = std::move(onChange);
  state_->lastSeen = state_->look();
  state_->active = true;
  loop.every(period_, [state = state_] {
    if (!state->active) {
      return;
    }
    std::vector<std::string> seen = state->look();
    if (seen == state->lastSeen) {
      return;
    }
    state->lastSeen = std::move(seen);
    // Copied first: the handler may destroy the source, and with it this function's target.
    const std::function<void()> onChange = state->onChange;
    onChange();
  });
}

}  // namespace hid

// Device-change reports for systems that give no notification: the device list is looked at
// every period, and a change is reported only when it differs from the last look, so an idle
// machine causes no rescans.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "device/hid/EventLoop.h"

namespace hid {

class PeriodicChangeSource final : public DeviceChangeSource {
 public:
  // The instance identities of the present devices, in any order.
  using Snapshot = std::function<std::vector<std::string>()>;

  PeriodicChangeSource(std::chrono::milliseconds period, Snapshot snapshot);
  // Later ticks of the loop find the source gone and do nothing.
  ~PeriodicChangeSource() override;

  // Takes the first look now: devices present at start are no change.
  void start(EventLoop& loop, std::function<void()> onChange) override;

 private:
  struct State;
  std::chrono::milliseconds period_;
  std::shared_ptr<State> state_;
};

}  // namespace hid

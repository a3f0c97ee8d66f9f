#include "device/hid/PeriodicChangeSource.h"

#include <gtest/gtest.h>

#include "tests/device/hid/RecordingEventLoop.h"

namespace hid {
namespace {

using namespace std::chrono_literals;

// Each step changes what the system lists, then lets the timer fire once.
struct Step {
  std::string name;
  std::vector<std::string> present;
  int changesReported;  // total so far
};

TEST(PeriodicChangeSourceTest, ReportsOnlyWhenTheDeviceSetChanges) {
  std::vector<std::string> present = {"/dev/hidraw0"};
  int changes = 0;
  test::RecordingEventLoop loop;
  auto source = std::make_unique<PeriodicChangeSource>(1000ms, [&] { return present; });
  source->start(loop, [&] { ++changes; });
  ASSERT_EQ(loop.timers.size(), 1u);
  EXPECT_EQ(loop.timers[0].period, 1000ms);

  const std::vector<Step> steps = {
      {"same devices as at start", {"/dev/hidraw0"}, 0},
      {"a device plugged in", {"/dev/hidraw0", "/dev/hidraw1"}, 1},
      {"nothing new", {"/dev/hidraw0", "/dev/hidraw1"}, 1},
      {"listed in another order", {"/dev/hidraw1", "/dev/hidraw0"}, 1},
      {"one unplugged", {"/dev/hidraw1"}, 2},
      {"replaced by another under a new name", {"/dev/hidraw2"}, 3},
      {"all gone", {}, 4},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    present = step.present;
    loop.timers[0].onTick();
    EXPECT_EQ(changes, step.changesReported);
  }

  source.reset();
  present = {"/dev/hidraw5"};
  loop.timers[0].onTick();  // the loop still ticks after the source has gone
  EXPECT_EQ(changes, 4);
}

}  // namespace
}  // namespace hid

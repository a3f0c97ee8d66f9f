// Rescans: which notifications one rescan raises, in which order, and what the list holds after.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/device/Watchdog.h"
#include "tests/device/hid/RescanHarness.h"

namespace hid::test {
namespace {

using namespace std::chrono_literals;
using Names = std::vector<std::string>;

// The assertions need a function returning void, and a failure leaves only this helper, not the
// calling row or test. The null check comes first because CheckOut is called through the pointer.
void checkOut(RescanHarness& h, std::size_t index) {
  ASSERT_NE(h.device(index), nullptr);
  ASSERT_TRUE(h.device(index)->CheckOut());
}

// One row of the table. Both functions run after the initial rescan, but the recorded events are
// cleared between them, so only what change and the rescan after it raise is compared. In a row
// with initial set, neither function is called.
struct RescanCase {
  const char* name;
  int devicesAtStart;
  bool initial;  // the measured rescan is the initial one, run by the first message processing
  std::function<void(RescanHarness&)> before;  // after the initial rescan, not measured
  std::function<void(RescanHarness&)> change;  // what the system does before the measured rescan
  Names events;
  Names listAfter;
};

void nothing(RescanHarness&) {}

// Devices are named in the order they were plugged, and a name is not handed on: with two devices
// at the start the next one is d2, even if d0 has been pulled by then.
const RescanCase rescanCases[] = {
    {"initial rescan without any device still reports a change",
     0,
     true,
     nothing,
     nothing,
     {"change"},
     {}},
    {"initial rescan reports each device in listing order, then one change",
     3,
     true,
     nothing,
     nothing,
     {"arrival d0", "arrival d1", "arrival d2", "change"},
     {"d0", "d1", "d2"}},
    {"a plugged device arrives at the end of the list",
     2,
     false,
     nothing,
     [](RescanHarness& h) { h.plug(); },
     {"arrival d2", "change"},
     {"d0", "d1", "d2"}},
    {"an unplugged free device is reported and leaves the list",
     2,
     false,
     nothing,
     [](RescanHarness& h) { h.unplug(0); },
     {"unplug d0", "removal d0", "change"},
     {"d1"}},
    {"an unplugged checked-out device stays in the list, gone",
     2,
     false,
     [](RescanHarness& h) { checkOut(h, 0); },
     [](RescanHarness& h) { h.unplug(0); },
     {"unplug d0", "removal d0", "change"},
     {"d0 gone", "d1"}},
    {"a rescan without change raises nothing", 2, false, nothing, nothing, {}, {"d0", "d1"}},
    {"a gone checked-out device is not reported again",
     2,
     false,
     [](RescanHarness& h) {
       // The rescan in this step already reports d0 as unplugged. Those events are cleared before
       // the measured rescan, which then has to find nothing new about a device it still lists.
       checkOut(h, 0);
       h.unplug(0);
       h.controller->rescan();
     },
     nothing,
     {},
     {"d0 gone", "d1"}},
    {"gone devices come first, then arrivals, then one change",
     2,
     false,
     nothing,
     [](RescanHarness& h) {
       // The unplug falls between the two plugs, yet d0 is reported before d2: the rescan sets the
       // order, not the sequence of the system's changes.
       h.plug();
       h.unplug(0);
       h.plug();
     },
     {"unplug d0", "removal d0", "arrival d2", "arrival d3", "change"},
     {"d1", "d2", "d3"}},
    // Its access may have changed: a node's new rights come as a change of the same device.
    {"a rescan without change still reports one while a device that could not be opened is free",
     2,
     false,
     [](RescanHarness& h) {
       // The failure is set before CheckOut, so that the opening is tried and refused. d1 stays
       // listed and free, and the measured rescan raises a bare change, without an arrival or a
       // removal.
       h.sim->setOpenFailure(h.ids[1], OpenFailure{true, 13, "Permission denied"});
       EXPECT_FALSE(h.device(1)->CheckOut());
     },
     nothing,
     {"change"},
     {"d0", "d1"}},
    {"once that device has been opened, a rescan without change raises nothing again",
     2,
     false,
     [](RescanHarness& h) {
       h.sim->setOpenFailure(h.ids[1], OpenFailure{true, 13, "Permission denied"});
       EXPECT_FALSE(h.device(1)->CheckOut());
       // With the failure cleared, the second CheckOut succeeds. From then on the earlier refusal
       // no longer makes a rescan report a change.
       h.sim->setOpenFailure(h.ids[1], std::nullopt);
       checkOut(h, 1);
     },
     nothing,
     {},
     {"d0", "d1"}},
    {"several gone devices each get unplug then removal, in list order",
     3,
     false,
     nothing,
     [](RescanHarness& h) {
       // d2 is pulled before d0 but reported after it, since list order decides. Each removal
       // directly follows the unplug of the same device; the two unplugs are not raised together
       // first.
       h.unplug(2);
       h.unplug(0);
     },
     {"unplug d0", "removal d0", "unplug d2", "removal d2", "change"},
     {"d1"}},
};

TEST(HidDeviceControllerRescan, NotificationsFollowTheListing) {
  for (const auto& row : rescanCases) {
    SCOPED_TRACE(row.name);
    // Each row gets its own harness, so no device, handler or event carries over from the row
    // before.
    RescanHarness h(row.devicesAtStart);
    if (row.initial) {
      // The events are not cleared first, so one raised too early, before the loop ran, would fail
      // the comparison as well.
      h.loop.runPending();
    } else {
      h.loop.runPending();
      row.before(h);
      h.events.clear();
      row.change(h);
      h.controller->rescan();
    }
    EXPECT_EQ(h.events, row.events);
    EXPECT_EQ(h.list(), row.listAfter);
  }
}

// hidraw hands a node's number on: a generator pulled and another plugged before the next
// listing takes the same path. It is a new device, and the old one is gone, even checked out.
TEST(HidDeviceControllerRescan, ADeviceReplacedUnderTheSamePathBetweenTwoListingsIsANewDevice) {
  RescanHarness h(0);
  auto profile = deviceProfile(TestVendorId, TestProductId);
  // Both plugs below use this one profile, so the two devices share a path and the path alone
  // cannot tell them apart.
  profile.reusedInstanceId = "/dev/hidraw0";
  h.plug(profile);
  h.loop.runPending();
  ASSERT_TRUE(h.device(0)->CheckOut());
  h.events.clear();

  // No rescan runs between these two calls. The path is present at the listing before and at the
  // one after, so comparing paths alone would find no change.
  h.unplug(0);
  h.plug(profile);
  h.controller->rescan();

  EXPECT_EQ(h.events, (Names{"unplug d0", "removal d0", "arrival d1", "change"}));
  // Two entries now have the same path. The old one stays because it is still checked out.
  EXPECT_EQ(h.list(), (Names{"d0 gone", "d1"}));
  EXPECT_EQ(h.device(1)->instanceId(), "/dev/hidraw0");
}

TEST(HidDeviceControllerRescan, InitialRescanWaitsForTheFirstMessageProcessingAndRunsOnce) {
  RescanHarness h(1);
  EXPECT_TRUE(h.events.empty()) << "nothing is reported while the window is being created";
  EXPECT_EQ(h.controller->deviceCount(), 0u);
  h.loop.runPending();
  EXPECT_EQ(h.events, (Names{"arrival d0", "change"}));
  // Processing messages again must not repeat the initial rescan: the count stays at the two
  // events already recorded.
  h.loop.runPending();
  EXPECT_EQ(h.events.size(), 2u);
}

TEST(HidDeviceControllerRescan, AnArrivingDeviceIsInTheListButLaterOnesAreNotYet) {
  RescanHarness h(3);
  std::vector<std::size_t> countsAtArrival;
  // This handler records list sizes instead of names. With three devices the list holds 1, 2 and 3
  // entries at the successive arrivals, and the device being reported is the last entry each time.
  h.controller->OnArrival = [&](HidDevice& dev) {
    countsAtArrival.push_back(h.controller->deviceCount());
    EXPECT_EQ(h.controller->deviceAt(h.controller->deviceCount() - 1), &dev);
  };
  h.loop.runPending();
  EXPECT_EQ(countsAtArrival, (std::vector<std::size_t>{1, 2, 3}));
}

TEST(HidDeviceControllerRescan, IsPluggedInIsFalseWhenUnplugAndRemovalFire) {
  RescanHarness h(1);
  h.loop.runPending();
  // Both handlers append here, unplug first and removal second. The first value is already false,
  // so the state has to change before either handler is called.
  std::vector<bool> pluggedIn;
  h.controller->OnRemoval = [&](HidDevice& dev) { pluggedIn.push_back(dev.IsPluggedIn()); };
  h.device(0)->OnUnplug = [&](HidDevice& dev) { pluggedIn.push_back(dev.IsPluggedIn()); };
  h.unplug(0);
  h.controller->rescan();
  EXPECT_EQ(pluggedIn, (std::vector<bool>{false, false}));
}

TEST(HidDeviceControllerRescan, EachDeviceCarriesTheUnplugHandlerItWasGivenOrAReplacement) {
  RescanHarness h(2);
  h.loop.runPending();
  // This takes the place of the handler that would record "unplug d1", so only the new text
  // appears for d1, while d0 keeps the handler it had.
  h.device(1)->OnUnplug = [&](HidDevice& dev) { h.events.push_back("own unplug " + h.name(dev)); };
  h.events.clear();
  h.unplug(0);
  h.unplug(1);
  h.controller->rescan();
  EXPECT_EQ(h.events, (Names{"unplug d0", "removal d0", "own unplug d1", "removal d1", "change"}));
}

TEST(HidDeviceControllerRescan, ARescanAskedForDuringARescanIsDropped) {
  RescanHarness h(1, /*withChangeSource=*/true);
  // Keeps the nested requests to the first arrival. When d1 arrives in the later rescan, the
  // handler only records it.
  bool plugged = false;
  h.controller->OnArrival = [&](HidDevice& dev) {
    h.events.push_back("arrival " + h.name(dev));
    EXPECT_TRUE(h.controller->isRescanning());
    if (!plugged) {
      plugged = true;
      h.plug();             // the system reports a change...
      h.loop.runPending();  // ...which a handler's message pump delivers: dropped
      h.controller->rescan();
    }
  };
  h.loop.runPending();
  EXPECT_EQ(h.events, (Names{"arrival d0", "change"}));
  // One drop is the change report delivered by the nested runPending, the other is the direct call
  // to rescan.
  EXPECT_EQ(h.controller->droppedRescanCount(), 2u);
  EXPECT_FALSE(h.controller->isRescanning());
  // The next report sees the device that the dropped ones missed.
  h.events.clear();
  h.controller->rescan();
  EXPECT_EQ(h.events, (Names{"arrival d1", "change"}));
}

TEST(HidDeviceControllerRescan, TheChangeSourceRunsARescanOnTheWindowThread) {
  RescanHarness h(0, /*withChangeSource=*/true);
  h.loop.runPending();
  h.events.clear();
  std::thread system([&] { h.plug(); });
  // Joining first means the plug is complete when the events are read, so finding none is not a
  // matter of timing.
  system.join();
  EXPECT_TRUE(h.events.empty()) << "nothing happens before the window processes messages";
  h.loop.runPending();
  EXPECT_EQ(h.events, (Names{"arrival d0", "change"}));
}

TEST(HidDeviceControllerRescan, AQueuedRescanOutlivingTheControllerDoesNothing) {
  RescanHarness h(1, /*withChangeSource=*/true);
  h.plug();  // queues a change report besides the initial rescan
  ASSERT_EQ(h.loop.queued(), 2u);
  h.controller.reset();
  // Both queued calls still run and are counted, but they have to find out that the controller is
  // gone before using it.
  EXPECT_EQ(h.loop.runPending(), 2u);
  EXPECT_TRUE(h.events.empty());
}

TEST(HidDeviceControllerRescan, CheckInFromInsideTheDevicesOwnUnplugDiscardsItSafely) {
  Watchdog watchdog("check-in inside unplug", 30s);
  RescanHarness h(2);
  // In place before the devices arrive and before the check-out, which is asserted to start a read
  // thread. The check-in inside the unplug handler therefore has a thread to stop.
  h.controller->OnDeviceData = [](HidDevice&, std::uint8_t, const std::uint8_t*, std::uint16_t) {};
  h.loop.runPending();
  HidDevice* bound = h.device(0);
  ASSERT_TRUE(bound->CheckOut());
  ASSERT_TRUE(bound->hasReadThread());
  h.controller->OnDeviceUnplug = nullptr;
  bound->OnUnplug = [&](HidDevice& dev) {
    // The name is read before the check-in, because that call discards a gone device and sets the
    // pointer passed to it to null.
    h.events.push_back("unplug " + h.name(dev));
    h.controller->CheckIn(bound);
    EXPECT_EQ(bound, nullptr);
  };
  h.events.clear();
  h.unplug(0);
  h.controller->rescan();
  EXPECT_EQ(h.events, (Names{"unplug d0", "change"})) << "no removal for a discarded device";
  EXPECT_EQ(h.list(), (Names{"d1"}));
  EXPECT_EQ(h.controller->readThreadCount(), 0u);
  EXPECT_EQ(h.sim->openConnections(), 0u);
}

TEST(HidDeviceControllerRescan, CheckInOfAnotherDeviceFromAnUnplugHandlerIsSafe) {
  RescanHarness h(2);
  h.loop.runPending();
  HidDevice* first = h.device(0);
  HidDevice* second = h.device(1);
  ASSERT_TRUE(first->CheckOut());
  ASSERT_TRUE(second->CheckOut());
  first->OnUnplug = [&](HidDevice& dev) {
    h.events.push_back("unplug " + h.name(dev));
    // CheckIn sets the pointer it is given to null, so passing a copy leaves first as it was.
    HidDevice* gone = first;
    h.controller->CheckIn(gone);    // the device being reported
    h.controller->CheckIn(second);  // a device not yet found gone in this rescan
  };
  h.events.clear();
  h.unplug(0);
  h.unplug(1);
  h.controller->rescan();
  // d0 is discarded during its own unplug and gets no removal. d1 is merely free after its
  // check-in, so the rescan still reports both events for it when its turn comes, and then drops
  // it from the list.
  EXPECT_EQ(h.events, (Names{"unplug d0", "unplug d1", "removal d1", "change"}));
  EXPECT_TRUE(h.list().empty()) << "the second one, free by then, is discarded as well";
}

TEST(HidDeviceControllerRescan, RemovalHandlerMayCheckTheGoneDeviceIn) {
  RescanHarness h(1);
  h.loop.runPending();
  HidDevice* bound = h.device(0);
  ASSERT_TRUE(bound->CheckOut());
  h.controller->OnRemoval = [&](HidDevice& dev) {
    h.events.push_back("removal " + h.name(dev));
    // By now the unplug has been raised, so both events are recorded. The rescan must still finish
    // with its change although the device it was reporting has been checked in.
    h.controller->CheckIn(bound);
  };
  h.events.clear();
  h.unplug(0);
  h.controller->rescan();
  EXPECT_EQ(h.events, (Names{"unplug d0", "removal d0", "change"}));
  EXPECT_TRUE(h.list().empty());
}

TEST(HidDeviceControllerRescan, AGoneCheckedOutDeviceIsDiscardedAtItsCheckIn) {
  RescanHarness h(2);
  h.loop.runPending();
  HidDevice* dev = h.device(0);
  ASSERT_TRUE(dev->CheckOut());
  h.unplug(0);
  h.controller->rescan();
  EXPECT_EQ(h.list(), (Names{"d0 gone", "d1"}));
  // No rescan follows: the check-in itself takes the gone device out of the list.
  h.controller->CheckIn(dev);
  EXPECT_EQ(dev, nullptr);
  EXPECT_EQ(h.list(), (Names{"d1"}));
}

}  // namespace
}  // namespace hid::test

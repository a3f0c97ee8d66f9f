// The hand-over between an input thread and the window's thread, on its own.
#include "device/hid/HandOver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "tests/device/ManualEventLoop.h"
#include "tests/device/Watchdog.h"

namespace hid::test {
namespace {

using namespace std::chrono_literals;

// An input thread that hands tasks over, one after the other, until stopped or `count` are done.
class FakeInputThread {
 public:
  FakeInputThread(std::shared_ptr<HandOver> slot, int count, std::atomic<int>& ran)
      : slot_(std::move(slot)), thread_([this, count, &ran] {
          for (int i = 0; i < count && !slot_->stopRequested(); ++i) {
            if (!slot_->handOver([&ran] { ran.fetch_add(1); })) {
              dropped_.fetch_add(1);
            }
          }
          slot_->markEnded();
        }) {}
  ~FakeInputThread() { join(); }

  void join() {
    if (thread_.joinable()) {
      thread_.join();
    }
  }
  int dropped() const { return dropped_.load(); }

 private:
  std::shared_ptr<HandOver> slot_;
  std::atomic<int> dropped_{0};
  std::thread thread_;
};

TEST(HandOver, RunsEachTaskOnTheServingThreadAndWaitsForIt) {
  Watchdog watchdog("hand-overs", 20s);
  ManualEventLoop loop;
  auto slot = HandOver::create(loop);
  std::atomic<int> ran{0};
  {
    FakeInputThread input(slot, 5, ran);
    EXPECT_TRUE(loop.runUntil([&] { return slot->ended(); }, 10s));
  }
  EXPECT_EQ(ran.load(), 5);
}

TEST(HandOver, StopServingRunsTheTaskAlreadyHandedOver) {
  Watchdog watchdog("stopServing", 20s);
  ManualEventLoop loop;
  auto slot = HandOver::create(loop);
  std::atomic<int> ran{0};
  FakeInputThread input(slot, 1000, ran);
  // The thread is blocked in its first hand-over; the window never processed messages.
  while (loop.queued() == 0) {
    std::this_thread::yield();
  }
  EXPECT_TRUE(slot->stopServing());
  EXPECT_TRUE(slot->ended());
  EXPECT_EQ(ran.load(), 1) << "the pending task runs inside the stop, no later one starts";
  // The serve call that was posted for it finds nothing left to do.
  loop.runPending();
  EXPECT_EQ(ran.load(), 1);
}

TEST(HandOver, StopDroppingReleasesTheThreadWithoutRunningTheTask) {
  Watchdog watchdog("stopDropping", 20s);
  ManualEventLoop loop;
  auto slot = HandOver::create(loop);
  std::atomic<int> ran{0};
  FakeInputThread input(slot, 1000, ran);
  while (loop.queued() == 0) {
    std::this_thread::yield();
  }
  slot->stopDropping();
  EXPECT_TRUE(slot->ended());
  input.join();
  loop.runPending();
  EXPECT_EQ(ran.load(), 0);
  EXPECT_EQ(input.dropped(), 1);
}

TEST(HandOver, StopServingFromInsideTheTaskDoesNotWaitForItself) {
  Watchdog watchdog("stop from inside", 20s);
  ManualEventLoop loop;
  auto slot = HandOver::create(loop);
  bool stopResult = true;
  std::thread input([&] {
    slot->handOver([&] { stopResult = slot->stopServing(); });
    slot->markEnded();
  });
  EXPECT_TRUE(loop.runUntil([&] { return slot->ended(); }, 10s));
  input.join();
  EXPECT_FALSE(stopResult);
  EXPECT_TRUE(slot->stopRequested());
}

TEST(HandOver, AServeCallThatOutlivesTheSlotDoesNothing) {
  ManualEventLoop loop;
  {
    auto slot = HandOver::create(loop);
    std::thread input([&] {
      slot->handOver([] { FAIL() << "a dropped task ran"; });
      slot->markEnded();
    });
    while (loop.queued() == 0) {
      std::this_thread::yield();
    }
    slot->stopDropping();
    input.join();
  }
  EXPECT_EQ(loop.runPending(), 1u);  // the stale serve call ran, harmlessly
}

TEST(HandOver, NoNewHandOverStartsAfterAStop) {
  Watchdog watchdog("hand-over after stop", 20s);
  ManualEventLoop loop;
  auto slot = HandOver::create(loop);
  bool ran = false;
  std::thread input([&] {
    while (!slot->stopRequested()) {
      std::this_thread::yield();
    }
    EXPECT_FALSE(slot->handOver([&] { ran = true; }));
    slot->markEnded();
  });
  EXPECT_TRUE(slot->stopServing());
  input.join();
  loop.runPending();
  EXPECT_FALSE(ran);
}

TEST(HandOver, SleepEndsEarlyOnAStop) {
  Watchdog watchdog("sleep", 20s);
  ManualEventLoop loop;
  auto slot = HandOver::create(loop);
  std::thread input([&] {
    // Would sleep far longer than the watchdog allows, unless the stop wakes it.
    EXPECT_TRUE(slot->sleepUnlessStopped(std::chrono::hours(1)));
    slot->markEnded();
  });
  EXPECT_TRUE(slot->stopServing());
  input.join();
}

}  // namespace
}  // namespace hid::test

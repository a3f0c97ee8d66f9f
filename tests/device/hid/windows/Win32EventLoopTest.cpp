// The Win32 event loop under the HID layer: posted calls and timers run on the thread that made
// the loop, when that thread processes its messages, and an input thread's blocking hand-over
// completes through it.
#include "device/hid/windows/Win32EventLoop.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "device/hid/HandOver.h"

namespace hid {
namespace {

// A bound on every wait, so that a fault fails the test instead of hanging it; never a check of
// how fast anything is.
constexpr auto Watchdog = std::chrono::seconds(20);

void processPendingMessages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

// Processes messages as a window's thread does until done() holds or the watchdog fires.
bool pumpUntil(const std::function<bool()>& done) {
  const auto giveUp = std::chrono::steady_clock::now() + Watchdog;
  while (!done()) {
    if (std::chrono::steady_clock::now() > giveUp) {
      return false;
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    processPendingMessages();
  }
  return true;
}

TEST(Win32EventLoop, RunsCallsPostedFromOtherThreadsOnItsOwnThreadInOrder) {
  Win32EventLoop loop;
  const std::thread::id windowThread = std::this_thread::get_id();
  std::vector<int> ran;
  bool allOnWindowThread = true;
  constexpr int CallCount = 500;

  std::thread poster([&] {
    for (int i = 0; i < CallCount; ++i) {
      loop.post([&, i] {
        ran.push_back(i);
        allOnWindowThread = allOnWindowThread && std::this_thread::get_id() == windowThread;
      });
    }
  });
  poster.join();
  EXPECT_TRUE(ran.empty()) << "a posted call ran before the thread processed its messages";

  ASSERT_TRUE(pumpUntil([&] { return ran.size() == CallCount; }));
  EXPECT_TRUE(allOnWindowThread);
  for (int i = 0; i < CallCount; ++i) {
    ASSERT_EQ(ran[i], i);
  }
}

TEST(Win32EventLoop, ACallPostedByARunningCallRunsAtALaterProcessing) {
  Win32EventLoop loop;
  std::vector<const char*> ran;
  loop.post([&] {
    ran.push_back("first");
    loop.post([&] { ran.push_back("posted by the first"); });
  });
  loop.post([&] { ran.push_back("second"); });

  ASSERT_TRUE(pumpUntil([&] { return ran.size() == 3; }));
  EXPECT_STREQ(ran[0], "first");
  EXPECT_STREQ(ran[1], "second");
  EXPECT_STREQ(ran[2], "posted by the first");
}

TEST(Win32EventLoop, AnInputThreadsHandOverReturnsOnceTheWindowThreadRanIt) {
  Win32EventLoop loop;
  auto slot = HandOver::create(loop);
  const std::thread::id windowThread = std::this_thread::get_id();
  std::atomic<int> handedOver{0};
  std::atomic<bool> ranOnWindowThread{true};
  constexpr int ReportCount = 50;

  std::thread input([&] {
    for (int i = 0; i < ReportCount; ++i) {
      const bool ran = slot->handOver([&] {
        ranOnWindowThread = ranOnWindowThread && std::this_thread::get_id() == windowThread;
      });
      if (ran) {
        ++handedOver;
      }
    }
    slot->markEnded();
  });
  const bool allRan = pumpUntil([&] { return handedOver == ReportCount; });
  slot->stopServing();
  input.join();

  EXPECT_TRUE(allRan);
  EXPECT_TRUE(ranOnWindowThread);
}

TEST(Win32EventLoop, TicksOnItsOwnThreadForEachPeriod) {
  Win32EventLoop loop;
  const std::thread::id windowThread = std::this_thread::get_id();
  int ticks = 0;
  bool allOnWindowThread = true;
  loop.every(std::chrono::milliseconds(20), [&] {
    ++ticks;
    allOnWindowThread = allOnWindowThread && std::this_thread::get_id() == windowThread;
  });
  EXPECT_TRUE(pumpUntil([&] { return ticks >= 3; }));
  EXPECT_TRUE(allOnWindowThread);
}

TEST(Win32EventLoop, DropsCallsStillQueuedWhenItIsDestroyed) {
  bool ran = false;
  {
    Win32EventLoop loop;
    loop.post([&] { ran = true; });
  }
  processPendingMessages();
  EXPECT_FALSE(ran);
}

TEST(Win32EventLoop, RefusesToWatchADescriptor) {
  Win32EventLoop loop;
  EXPECT_THROW(loop.watchReadable(0, [] {}), std::logic_error);
}

}  // namespace
}  // namespace hid

// The one event loop: posted calls from other threads, tickers, descriptors and the calls queued
// for its next turn. No Qt: these run under ThreadSanitizer.
#include "loop/MainLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#ifdef __linux__
#include <unistd.h>
#endif

namespace {

using namespace std::chrono_literals;
using Clock = MainLoop::Clock;

// Every wait is bounded generously: a loaded machine is slow, never wrong.
constexpr auto Generous = 20s;

// A thread posts and the loop goes as soon as it has run the last call: the poster must be done
// with the loop (its wake-up included) by the time that call runs.
TEST(MainLoop, GoesRightAfterTheLastPostOfAnotherThread) {
  constexpr int Rounds = 200;
  constexpr int Posts = 20;
  for (int round = 0; round < Rounds; ++round) {
    auto loop = std::make_unique<MainLoop>(makeSystemWaiter(StopSignals::Leave));
    MainLoop* target = loop.get();
    int ran = 0;
    std::thread poster([target, &ran] {
      for (int i = 0; i < Posts; ++i) {
        target->post([&ran] { ++ran; });
      }
    });
    ASSERT_TRUE(loop->runUntil(Clock::now() + Generous, [&] { return ran == Posts; }));
    loop.reset();
    poster.join();
  }
}

TEST(MainLoop, RunsPostedCallsInOrderFromSeveralThreads) {
  MainLoop loop(makeSystemWaiter(StopSignals::Leave));
  constexpr int Threads = 4;
  constexpr int Posts = 500;
  std::vector<std::vector<int>> seen(Threads);
  std::vector<std::thread> posters;
  for (int t = 0; t < Threads; ++t) {
    posters.emplace_back([&, t] {
      for (int i = 0; i < Posts; ++i) {
        loop.post([&seen, t, i] { seen[t].push_back(i); });
      }
    });
  }
  std::size_t total = 0;
  EXPECT_TRUE(loop.runUntil(Clock::now() + Generous, [&] {
    total = 0;
    for (const auto& one : seen) {
      total += one.size();
    }
    return total == Threads * Posts;
  }));
  for (auto& poster : posters) {
    poster.join();
  }
  for (const auto& one : seen) {
    ASSERT_EQ(one.size(), static_cast<std::size_t>(Posts));
    for (int i = 0; i < Posts; ++i) {
      EXPECT_EQ(one[i], i) << "each thread's calls run in the order posted";
    }
  }
}

TEST(MainLoop, TicksWhileItWaitsAndStopsOnStop) {
  MainLoop loop(makeSystemWaiter(StopSignals::Leave));
  int ticks = 0;
  loop.every(1ms, [&] {
    if (++ticks == 5) {
      loop.stop();
    }
  });
  std::thread stopper([&] { loop.post([] {}); });
  loop.run();
  stopper.join();
  EXPECT_EQ(ticks, 5);
}

// Work queued with soon() runs a piece a turn: a call queued by a call waits for the next turn,
// and a hand-over served while a handler waits never runs it.
TEST(MainLoop, SoonRunsOnePieceATurnAndNeverInsideAWait) {
  MainLoop loop(makeSystemWaiter(StopSignals::Leave));
  std::vector<std::string> order;
  int pieces = 0;
  std::function<void()> piece = [&] {
    order.push_back("piece");
    bool handedOver = false;
    loop.post([&] {
      order.push_back("hand-over");
      handedOver = true;
    });
    EXPECT_TRUE(loop.serveHandOversUntil(Clock::now() + Generous, [&] { return handedOver; }));
    if (++pieces < 3) {
      loop.soon(piece);
    }
  };
  loop.soon(piece);
  loop.soon([&] { order.push_back("other"); });
  EXPECT_TRUE(loop.runUntil(Clock::now() + Generous, [&] { return pieces == 3; }));
  const std::vector<std::string> expected{"piece",     "hand-over", "other",    "piece",
                                          "hand-over", "piece",     "hand-over"};
  EXPECT_EQ(order, expected);
}

// Timers run once each, in the order of their times whatever the order they were set in, never
// before their time, and a cancelled one never: the loop sleeps until the next is due.
TEST(MainLoop, TimersRunOnceInTheOrderOfTheirTimesAndACancelledOneNever) {
  MainLoop loop(makeSystemWaiter(StopSignals::Leave));
  const auto start = Clock::now();
  std::vector<std::pair<int, Clock::time_point>> ran;
  const auto record = [&](int which) {
    return [&, which] { ran.emplace_back(which, Clock::now()); };
  };
  loop.at(start + 30ms, record(3));
  loop.at(start + 10ms, record(1));
  const MainLoop::TimerId cancelled = loop.at(start + 20ms, record(99));
  loop.at(start + 20ms, [&] {
    ran.emplace_back(2, Clock::now());
    loop.at(Clock::now(), record(4));  // set by a timer: waits for the next turn, then runs
  });
  loop.cancel(cancelled);
  loop.cancel(12345);  // unknown: nothing happens
  EXPECT_TRUE(loop.runUntil(Clock::now() + Generous, [&] { return ran.size() == 4; }));
  ASSERT_EQ(ran.size(), 4u);
  // 4 was due at once when 2 set it, before 3's time.
  const std::pair<int, std::chrono::milliseconds> expected[] = {
      {1, 10ms}, {2, 20ms}, {4, 20ms}, {3, 30ms}};
  for (std::size_t i = 0; i < ran.size(); ++i) {
    EXPECT_EQ(ran[i].first, expected[i].first);
    EXPECT_GE(ran[i].second - start, expected[i].second)
        << "timer " << ran[i].first << " ran early";
  }
  loop.runPending();
  EXPECT_EQ(ran.size(), 4u) << "each ran once";
}

#ifdef __linux__
TEST(MainLoop, ServesAReadableDescriptorUntilUnwatched) {
  MainLoop loop(makeSystemWaiter(StopSignals::Leave));
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  int served = 0;
  loop.watchReadable(ends[0], [&] {
    char byte = 0;
    ASSERT_EQ(::read(ends[0], &byte, 1), 1);
    ++served;
  });
  std::thread writer([&] {
    for (int i = 0; i < 3; ++i) {
      ASSERT_EQ(::write(ends[1], "x", 1), 1);
    }
  });
  EXPECT_TRUE(loop.runUntil(Clock::now() + Generous, [&] { return served == 3; }));
  writer.join();
  EXPECT_EQ(loop.watchedCount(), 1u);
  loop.unwatch(ends[0]);
  EXPECT_EQ(loop.watchedCount(), 0u);
  ::close(ends[0]);
  ::close(ends[1]);
}
#endif

}  // namespace

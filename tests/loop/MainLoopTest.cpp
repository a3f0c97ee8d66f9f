// The one event loop: posted calls from other threads, tickers, descriptors and the calls queued
// for its next turn. No Qt: these run under ThreadSanitizer.
#include "loop/MainLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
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

// The Qt event loop under the HID controller: calls posted from any thread run on the thread that
// created the loop, sockets and timers report there.
#include "device/hid/qt/QtEventLoop.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <chrono>
#include <thread>

namespace hid::test {
namespace {

using namespace std::chrono_literals;

// Processes events until done() or the limit; the limit only keeps a broken build from hanging.
bool processUntil(const std::function<bool()>& done) {
  QDeadlineTimer limit(20s);
  while (!done() && !limit.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return done();
}

TEST(QtEventLoop, ACallPostedFromAnotherThreadRunsOnTheLoopsThread) {
  QtEventLoop loop;
  std::thread::id ranOn;
  bool ran = false;
  std::thread poster([&] {
    loop.post([&] {
      ranOn = std::this_thread::get_id();
      ran = true;
    });
  });
  poster.join();
  EXPECT_FALSE(ran) << "nothing runs before messages are processed";
  ASSERT_TRUE(processUntil([&] { return ran; }));
  EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(QtEventLoop, CallsStillQueuedWhenTheLoopGoesAreDropped) {
  bool ran = false;
  {
    QtEventLoop loop;
    loop.post([&] { ran = true; });
  }
  QCoreApplication::processEvents();
  EXPECT_FALSE(ran);
}

TEST(QtEventLoop, AReadableDescriptorIsReported) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  QtEventLoop loop;
  int reports = 0;
  loop.watchReadable(fds[0], [&] {
    char byte;
    ASSERT_EQ(read(fds[0], &byte, 1), 1);
    ++reports;
  });
  ASSERT_EQ(write(fds[1], "x", 1), 1);
  EXPECT_TRUE(processUntil([&] { return reports == 1; }));
  close(fds[0]);
  close(fds[1]);
}

TEST(QtEventLoop, ATimerTicksRepeatedly) {
  QtEventLoop loop;
  int ticks = 0;
  loop.every(5ms, [&] { ++ticks; });
  EXPECT_TRUE(processUntil([&] { return ticks >= 3; }));
}

}  // namespace
}  // namespace hid::test

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

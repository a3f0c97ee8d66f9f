#include "device/hid/linux/UdevChangeSource.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <fstream>

#include "device/hid/SystemDeviceChangeSource.h"
#include "tests/device/hid/RecordingEventLoop.h"

namespace hid {
namespace {

// A device every Linux system has, whose uevent file takes synthetic events from root.
constexpr const char* NullDeviceUevent = "/sys/devices/virtual/mem/null/uevent";
constexpr const char* NullDeviceSubsystem = "mem";
constexpr int EventWaitMs = 5000;

bool readable(int fd, int timeoutMs) {
  pollfd watched{fd, POLLIN, 0};
  return ::poll(&watched, 1, timeoutMs) == 1 && (watched.revents & POLLIN) != 0;
}

TEST(UdevChangeSourceTest, EventSourceFollowsTheUdevDaemon) {
  const bool daemonRuns = std::filesystem::exists(UdevControlSocket);
  EXPECT_EQ(chooseUdevEventSource(), daemonRuns ? UdevEventSource : KernelEventSource);
}

TEST(UdevChangeSourceTest, WatchesItsMonitorAndReportsOneChangePerWake) {
  for (const std::string_view eventSource : {UdevEventSource, KernelEventSource}) {
    SCOPED_TRACE(std::string(eventSource));
    auto source = UdevChangeSource::create(eventSource);
    if (!source) {
      GTEST_SKIP() << "no netlink socket for udev monitors here";
    }
    test::RecordingEventLoop loop;
    int changes = 0;
    source->start(loop, [&] { ++changes; });
    ASSERT_EQ(loop.watches.size(), 1u);
    EXPECT_GE(loop.watches[0].fd, 0);
    EXPECT_EQ(loop.watches[0].fd, source->fd());
    // Nothing pending: the wake must neither block on the empty socket nor skip the report.
    loop.watches[0].onReadable();
    loop.watches[0].onReadable();
    EXPECT_EQ(changes, 2);
    EXPECT_TRUE(loop.timers.empty());
  }
}

TEST(UdevChangeSourceTest, AGoneSourceReportsNothingMore) {
  auto source = UdevChangeSource::create(KernelEventSource);
  if (!source) {
    GTEST_SKIP() << "no netlink socket for udev monitors here";
  }
  test::RecordingEventLoop loop;
  int changes = 0;
  source->start(loop, [&] { ++changes; });
  const int fd = source->fd();
  source.reset();
  // The loop may still hold the watch: the monitor stays open behind it and stays quiet.
  EXPECT_NE(::fcntl(fd, F_GETFD), -1);
  loop.watches[0].onReadable();
  EXPECT_EQ(changes, 0);
}

// Real kernel events, raised by writing to a device's uevent file. Done only as root and where no
// udev daemon runs, so no rule on this machine reacts to them.
TEST(UdevChangeSourceTest, OneWakeTakesEveryPendingEvent) {
  if (::geteuid() != 0 || chooseUdevEventSource() != KernelEventSource) {
    GTEST_SKIP() << "needs root and no udev daemon";
  }
  auto source = UdevChangeSource::create(KernelEventSource, NullDeviceSubsystem);
  if (!source) {
    GTEST_SKIP() << "no netlink socket for udev monitors here";
  }
  test::RecordingEventLoop loop;
  int changes = 0;
  source->start(loop, [&] { ++changes; });
  constexpr int Events = 3;
  for (int i = 0; i < Events; ++i) {
    std::ofstream(NullDeviceUevent) << "change\n";
  }
  ASSERT_TRUE(readable(source->fd(), EventWaitMs)) << "the kernel sent no event";
  loop.watches[0].onReadable();
  EXPECT_EQ(changes, 1);
  EXPECT_FALSE(readable(source->fd(), 0)) << "events left on the socket after the wake";
}

TEST(UdevChangeSourceTest, SystemSourceStartsOnThisMachine) {
  auto source = makeSystemDeviceChangeSource();
  ASSERT_NE(source, nullptr);
  test::RecordingEventLoop loop;
  source->start(loop, [] {});
  // Either a udev monitor or, without netlink, periodic looks at the device list.
  EXPECT_EQ(loop.watches.size() + loop.timers.size(), 1u);
}

}  // namespace
}  // namespace hid

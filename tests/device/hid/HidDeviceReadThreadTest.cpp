// The input thread: what it hands over, on which thread, and stopping it at any moment.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "tests/device/Watchdog.h"
#include "tests/device/hid/RescanHarness.h"

namespace hid::test {
namespace {

using namespace std::chrono_literals;
// Longer than WaitLimit, so a single wait that runs out fails its own assertion after 20 seconds,
// before the 30 seconds of the watchdog are over.
constexpr auto NoDeadlockLimit = 30s;
constexpr auto WaitLimit = 20s;  // for things that must happen; never a speed requirement

// The handler copies the bytes, so a test can compare them after the hand-over has ended and the
// input buffer has been used for the next read.
struct Received {
  std::uint8_t reportId;
  std::vector<std::uint8_t> data;  // the Size bytes at Data
  std::vector<std::uint8_t> rest;  // the rest of the input buffer after them
  std::thread::id thread;
};

// One device with the test IDs, checked out, with handlers that record every hand-over.
class ReadThreadTest : public ::testing::Test {
 protected:
  // The order matters: the handlers are set before the device is plugged and before the first
  // message processing runs the initial rescan, so they are in place when the device arrives. The
  // check-out comes last, and input can be handed over from then on.
  ReadThreadTest() : h(0) {
    h.controller->OnDeviceData = [this](HidDevice& dev, std::uint8_t reportId,
                                        const std::uint8_t* data, std::uint16_t size) {
      EXPECT_EQ(&dev, device);
      // InputReportByteLength counts the report ID, which data does not include. A length of 65
      // leaves 64 data bytes, so a report with 2 of them has a rest of 62.
      const std::size_t bufferEnd = dev.Caps().InputReportByteLength - 1u;
      received.push_back({reportId,
                          {data, data + size},
                          {data + size, data + bufferEnd},
                          std::this_thread::get_id()});
    };
    h.controller->OnDeviceDataError = [this](HidDevice& dev, std::uint32_t error) {
      errorDevices.push_back(&dev);
      errors.push_back(error);
      errorThreads.push_back(std::this_thread::get_id());
    };
    id = h.ids[h.plug(deviceProfile(TestVendorId, TestProductId))];
    h.loop.runPending();
    device = h.device(0);
    device->CheckOut();
  }

  // Queues a report for the fixture's own device. Some tests call this from a producer thread
  // while the test's thread processes messages.
  void push(std::vector<std::uint8_t> report) { h.sim->pushReport(id, std::move(report)); }

  // Processes messages on the calling thread, which is how the handlers get to run, until the
  // condition holds. A false result means that WaitLimit ran out, so callers assert on it.
  bool runUntil(const std::function<bool()>& done) { return h.loop.runUntil(done, WaitLimit); }

  // Checks both halves of a finished check-in: no read thread is left, and no connection is still
  // open in the simulation.
  void expectStoppedAndClosed() {
    EXPECT_EQ(h.controller->readThreadCount(), 0u);
    EXPECT_EQ(h.sim->openConnections(), 0u);
  }

  RescanHarness h;
  SimulatedBackend::DeviceId id = 0;
  // Becomes null when passed to CheckIn directly. A test that needs it afterwards checks in
  // through a copy.
  HidDevice* device = nullptr;
  std::vector<Received> received;
  std::vector<std::uint32_t> errors;
  std::vector<std::thread::id> errorThreads;
  std::vector<HidDevice*> errorDevices;
};

TEST_F(ReadThreadTest, ReportsArriveInOrderSplitIntoReportIdAndData) {
  Watchdog watchdog("reports", NoDeadlockLimit);
  // The bytes are 1 to 65, so the report ID is 1 and the data runs from 2 to 65. No byte is zero,
  // so the zeros expected after the next, shorter report can only come from clearing the buffer.
  std::vector<std::uint8_t> full(65);
  for (std::size_t i = 0; i < full.size(); ++i) {
    full[i] = static_cast<std::uint8_t>(i + 1);
  }
  push(full);
  push({0x07, 0xAA, 0xBB});  // shorter: the rest of the buffer reads as cleared
  push({0x09});              // a report ID alone gives Size 0
  ASSERT_TRUE(runUntil([&] { return received.size() == 3; }));

  EXPECT_EQ(received[0].reportId, 1);
  EXPECT_EQ(received[0].data, std::vector<std::uint8_t>(full.begin() + 1, full.end()));
  EXPECT_EQ(received[1].reportId, 0x07);
  EXPECT_EQ(received[1].data, (std::vector<std::uint8_t>{0xAA, 0xBB}));
  EXPECT_EQ(received[1].rest, std::vector<std::uint8_t>(62, 0)) << "buffer cleared before a read";
  EXPECT_EQ(received[2].reportId, 0x09);
  EXPECT_TRUE(received[2].data.empty());
  for (const auto& report : received) {
    EXPECT_EQ(report.thread, std::this_thread::get_id()) << "handlers run on the window's thread";
  }
}

TEST_F(ReadThreadTest, EmptyReadsAreDroppedAndLongReportsCutToTheDeclaredLength) {
  Watchdog watchdog("drop and cut", NoDeadlockLimit);
  // Had the empty read been handed over, it would be the first entry and the size check below
  // would fail. The 100 bytes are cut to 65, the report ID among them, which leaves 64 bytes of
  // data.
  push({});
  push(std::vector<std::uint8_t>(100, 0x55));
  push({0x00, 0x01});
  ASSERT_TRUE(runUntil([&] { return received.size() == 2; }));
  EXPECT_EQ(received[0].data.size(), 64u);
  EXPECT_EQ(received[1].data, (std::vector<std::uint8_t>{0x01}));
}

TEST_F(ReadThreadTest, AThousandReportsArriveOneAtATimeInOrder) {
  Watchdog watchdog("a thousand reports", NoDeadlockLimit);
  constexpr int Count = 1000;
  std::thread producer([&] {
    for (int i = 0; i < Count; ++i) {
      // The number is split into a low and a high byte after the report ID. 999 is 0x3E7 and
      // travels as 0xE7, 0x03; the check below puts it together again.
      push({0, static_cast<std::uint8_t>(i & 0xFF), static_cast<std::uint8_t>(i >> 8)});
    }
  });
  ASSERT_TRUE(runUntil([&] { return received.size() == Count; }));
  producer.join();
  for (int i = 0; i < Count; ++i) {
    ASSERT_EQ(received[i].data[0] | (received[i].data[1] << 8), i);
  }
}

TEST_F(ReadThreadTest, FailedReadRequestsAreReportedAgainAndAgainUntilTheyWork) {
  Watchdog watchdog("read errors", NoDeadlockLimit);
  h.sim->setReadError(id, 5);
  // The error stays set, so every further read fails too. Waiting for three shows that the thread
  // goes on reading after a failure.
  ASSERT_TRUE(runUntil([&] { return errors.size() >= 3; }));
  for (std::size_t i = 0; i < errors.size(); ++i) {
    EXPECT_EQ(errors[i], 5u);
    EXPECT_EQ(errorDevices[i], device);
    EXPECT_EQ(errorThreads[i], std::this_thread::get_id());
  }
  // The device was not checked in and out again, so the report has to arrive through the same
  // thread that was reporting errors.
  h.sim->setReadError(id, std::nullopt);
  push({0, 42});
  ASSERT_TRUE(runUntil([&] { return received.size() == 1; }));
  EXPECT_EQ(received[0].data, (std::vector<std::uint8_t>{42}));
}

TEST_F(ReadThreadTest, AnUnpluggedDeviceReportsItsGoneCodeUntilCheckedIn) {
  Watchdog watchdog("gone device", NoDeadlockLimit);
  // Without a rescan the device object is still listed as before, and the read thread is the first
  // to meet the loss. It reports the code repeatedly, and the later rescan keeps the entry because
  // the device is checked out.
  h.unplug(0);  // the controller has not noticed yet
  ASSERT_TRUE(runUntil([&] { return errors.size() >= 2; }));
  EXPECT_EQ(errors[0], SimulatedBackend::GoneErrorCode);
  h.controller->rescan();
  EXPECT_EQ(h.list(), (std::vector<std::string>{"d0 gone"}));
  h.controller->CheckIn(device);
  expectStoppedAndClosed();
  EXPECT_TRUE(h.list().empty());
}

TEST_F(ReadThreadTest, ARequestErrorWithoutErrorHandlerIsSkipped) {
  Watchdog watchdog("no error handler", NoDeadlockLimit);
  device->SetOnDataError(nullptr);
  h.sim->setReadError(id, 31);
  // No handler runs that could be waited for, so progress is measured by the read requests
  // reaching the simulation. Three of them show that the thread did not stop at the first error.
  ASSERT_TRUE(runUntil([&] { return h.sim->readRequests(id) >= 3; }));
  h.sim->setReadError(id, std::nullopt);
  push({0, 1});
  ASSERT_TRUE(runUntil([&] { return received.size() == 1; }));
  EXPECT_TRUE(errors.empty());
}

TEST_F(ReadThreadTest, CheckInServesAHandOverTheThreadHasAlreadyStarted) {
  Watchdog watchdog("check-in with a pending hand-over", NoDeadlockLimit);
  bool inCheckIn = false;
  std::vector<bool> ranInCheckIn;
  device->SetOnData([&](HidDevice&, std::uint8_t, const std::uint8_t*, std::uint16_t) {
    ranInCheckIn.push_back(inCheckIn);
  });
  push({0, 1});
  push({0, 2});
  // The thread now waits in its hand-over of the first report; the window has not looked yet.
  while (h.loop.queued() == 0) {
    // The wait only yields and processes no messages. Running the loop here would serve the
    // hand-over before the check-in could.
    std::this_thread::yield();
  }
  inCheckIn = true;
  h.controller->CheckIn(device);
  inCheckIn = false;
  // The single true means that the first report was handled inside CheckIn. The second report,
  // still unread at that point, is not handed over.
  EXPECT_EQ(ranInCheckIn, (std::vector<bool>{true}));
  expectStoppedAndClosed();
  h.loop.runPending();  // the serve call posted for that report finds nothing to do
  EXPECT_EQ(ranInCheckIn.size(), 1u);
}

TEST_F(ReadThreadTest, CheckInInTheMiddleOfABurstOfReports) {
  std::atomic<bool> stopProducing{false};
  std::thread producer([&] {
    // Only the low 16 bits of the counter fit into a report. The producer yields while more than
    // 50 reports are pending, which keeps the backlog small without letting the input run dry.
    for (std::uint32_t i = 0; !stopProducing; ++i) {
      push({0, static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8)});
      if (h.sim->pendingReports(id) > 50) {
        std::this_thread::yield();
      }
    }
  });
  {
    Watchdog watchdog("check-in during a burst of reports", NoDeadlockLimit);
    ASSERT_TRUE(runUntil([&] { return received.size() >= 200; }));
    // The producer is still pushing here, so the check-in has to end the thread even though there
    // is more input to read.
    h.controller->CheckIn(device);
  }
  stopProducing = true;
  producer.join();
  expectStoppedAndClosed();
  const std::size_t handled = received.size();
  h.loop.runPending();
  EXPECT_EQ(received.size(), handled) << "nothing is handed over after the check-in";
  for (std::size_t i = 0; i < received.size(); ++i) {
    // The position is masked in the same way as the counter was cut: report 65536 carries 0 again.
    // A lost or repeated report would shift all later values and fail here.
    ASSERT_EQ(received[i].data[0] | (received[i].data[1] << 8), static_cast<int>(i & 0xFFFF));
  }
}

TEST_F(ReadThreadTest, CheckInInTheMiddleOfABurstOfErrors) {
  Watchdog watchdog("check-in during errors", NoDeadlockLimit);
  h.sim->setReadError(id, 1167);
  ASSERT_TRUE(runUntil([&] { return errors.size() >= 3; }));
  // Caught while the thread waits in the hand-over of an error (the pause has a test of its own).
  while (h.loop.queued() == 0) {
    // As the loop is not run here, a queued call means that the thread has started another
    // hand-over and is waiting for it when the check-in begins.
    std::this_thread::yield();
  }
  h.controller->CheckIn(device);
  expectStoppedAndClosed();
  const std::size_t reported = errors.size();
  h.loop.runPending();
  EXPECT_EQ(errors.size(), reported);
}

TEST_F(ReadThreadTest, CheckInWhileTheThreadSleepsAfterAnError) {
  Watchdog watchdog("check-in during the pause", NoDeadlockLimit);
  h.sim->setReadError(id, 2);
  // The wait ends with the first error, so the check-in follows before a second one has been
  // handed over.
  ASSERT_TRUE(runUntil([&] { return errors.size() == 1; }));
  h.controller->CheckIn(device);  // right after the hand-over: the thread pauses now
  expectStoppedAndClosed();
}

TEST_F(ReadThreadTest, CheckInFromInsideTheDevicesOwnDataHandler) {
  Watchdog watchdog("check-in inside own handler", NoDeadlockLimit);
  int calls = 0;
  // CheckIn sets bound to null and leaves device usable for the checks below. The device is still
  // plugged in, so it stays in the list after its check-in.
  HidDevice* bound = device;
  device->SetOnData([&](HidDevice&, std::uint8_t, const std::uint8_t*, std::uint16_t) {
    ++calls;
    // The read thread is waiting for this very handler to return, so the check-in cannot wait for
    // the thread to end here. Nine more reports are queued, and none of them may reach the handler
    // any more.
    h.controller->CheckIn(bound);
    EXPECT_EQ(bound, nullptr);
  });
  for (std::uint8_t i = 0; i < 10; ++i) {
    push({0, i});
  }
  ASSERT_TRUE(runUntil([&] { return calls == 1; }));
  EXPECT_FALSE(device->IsCheckedOut());
  // The retired thread is joined, and its connection closed, once the handler has returned,
  // without any other call on the controller.
  ASSERT_TRUE(runUntil([&] { return h.controller->readThreadCount() == 0; }));
  expectStoppedAndClosed();
  EXPECT_EQ(calls, 1);
}

TEST_F(ReadThreadTest, HandlersOfAnotherDeviceRunInsideACheckIn) {
  Watchdog watchdog("two devices", NoDeadlockLimit);
  const std::size_t second = h.plug(deviceProfile(TestVendorId, TestProductId));
  h.controller->rescan();
  HidDevice* other = h.device(second);
  int otherCalls = 0;
  // The fixture's handler expects its own device, so the second one needs a data handler of its
  // own.
  other->SetOnData([&](HidDevice&, std::uint8_t, const std::uint8_t*, std::uint16_t) {
    ++otherCalls;
    // Only the first call checks in, as device is null afterwards. The second call shows that the
    // other device's thread survived a check-in nested in its handler.
    if (otherCalls == 1) {
      h.controller->CheckIn(device);  // the first device's check-in, inside the second's handler
    }
  });
  ASSERT_TRUE(other->CheckOut());
  // Gives the first device's thread something to hand over as well, so it may be waiting for the
  // window when its check-in begins.
  push({0, 1});
  h.sim->pushReport(h.ids[second], {0, 2});
  h.sim->pushReport(h.ids[second], {0, 3});
  ASSERT_TRUE(runUntil([&] { return otherCalls == 2; }));
  EXPECT_EQ(device, nullptr);
  EXPECT_EQ(h.controller->readThreadCount(), 1u);
  h.controller->CheckIn(other);
  expectStoppedAndClosed();
}

TEST_F(ReadThreadTest, DestroyingTheControllerStopsRunningThreadsWithoutAnyHandler) {
  const std::size_t second = h.plug(deviceProfile(TestVendorId, TestProductId));
  h.controller->rescan();
  ASSERT_TRUE(h.device(second)->CheckOut());
  // The second device keeps failing while the first gets a report, so either thread may be waiting
  // in a hand-over when the controller is destroyed.
  h.sim->setReadError(h.ids[second], 9);
  ASSERT_TRUE(runUntil([&] { return !errors.empty(); }));
  push({0, 1});
  while (h.loop.queued() == 0) {
    std::this_thread::yield();
  }
  // Taken before the destruction: from here on, neither the destructor nor the calls left in the
  // queue may run a handler.
  const std::size_t reports = received.size();
  const std::size_t errorCount = errors.size();
  {
    Watchdog watchdog("controller destruction", NoDeadlockLimit);
    h.controller.reset();
  }
  h.loop.runPending();  // serve calls that outlived their threads
  EXPECT_EQ(received.size(), reports);
  EXPECT_EQ(errors.size(), errorCount);
  EXPECT_EQ(h.sim->openConnections(), 0u);
}

TEST_F(ReadThreadTest, AnEchoDeviceAnswersEachWriteWithTheSameReport) {
  Watchdog watchdog("echo", NoDeadlockLimit);
  auto profile = deviceProfile(TestVendorId, TestProductId);
  profile.echo = true;
  const std::size_t index = h.plug(profile);
  h.controller->rescan();
  HidDevice* echo = h.device(index);
  std::vector<std::vector<std::uint8_t>> echoed;
  echo->SetOnData(
      [&](HidDevice&, std::uint8_t reportId, const std::uint8_t* data, std::uint16_t size) {
        // The report ID arrives apart from the data, so it is put back in front to compare the
        // echo with the buffer as written.
        std::vector<std::uint8_t> report{reportId};
        report.insert(report.end(), data, data + size);
        echoed.push_back(report);
      });
  ASSERT_TRUE(echo->CheckOut());
  std::vector<std::uint8_t> out(65, 0);
  // Marks the first and the last data byte, so an echo that is shifted or cut short does not
  // match. Byte 0, the report ID, stays 0.
  out[1] = 0x11;
  out[64] = 0x99;
  std::uint32_t written = 0;
  ASSERT_TRUE(echo->WriteFile(out.data(), 65, written));
  ASSERT_TRUE(runUntil([&] { return echoed.size() == 1; }));
  EXPECT_EQ(echoed[0], out);
}

}  // namespace
}  // namespace hid::test

// The simulated devices that the other tests and the demo stand on.
#include "device/hid/sim/SimulatedBackend.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/device/hid/TestDevices.h"

namespace hid::test {
namespace {

using namespace std::chrono_literals;
using Status = ReadResult::Status;

TEST(SimulatedBackend, ListsPluggedDevicesInPlugOrderWithFreshInstanceIds) {
  SimulatedBackend sim;
  const auto a = sim.plug(deviceProfile(1, 2));
  const auto b = sim.plug(deviceProfile(3, 4));
  sim.unplug(a);
  const auto c = sim.plug(deviceProfile(1, 2));
  const auto listing = sim.listDevices();
  ASSERT_EQ(listing.size(), 2u);
  EXPECT_EQ(listing[0].instanceId, sim.instanceIdOf(b));
  EXPECT_EQ(listing[0].vendorId, 3);
  EXPECT_EQ(listing[1].instanceId, sim.instanceIdOf(c));
  EXPECT_NE(sim.instanceIdOf(a), sim.instanceIdOf(c)) << "a replug is a new instance";
}

TEST(SimulatedBackend, ReadsQueuedReportsThenTimesOut) {
  SimulatedBackend sim;
  const auto id = sim.plug(deviceProfile(1, 2));
  auto connection = sim.open(sim.instanceIdOf(id)).connection;
  ASSERT_NE(connection, nullptr);
  sim.pushReport(id, {0, 1, 2, 3});
  std::uint8_t buffer[3] = {};
  const ReadResult cut = connection->read(buffer, 10ms);
  EXPECT_EQ(cut.status, Status::Report);
  EXPECT_EQ(cut.length, 3u);
  EXPECT_EQ(buffer[2], 2);
  EXPECT_EQ(connection->read(buffer, 1ms).status, Status::Timeout);
}

TEST(SimulatedBackend, AReportPushedFromAnotherThreadWakesAWaitingRead) {
  SimulatedBackend sim;
  const auto id = sim.plug(deviceProfile(1, 2));
  auto connection = sim.open(sim.instanceIdOf(id)).connection;
  std::thread pusher([&] {
    while (sim.readRequests(id) == 0) {
      std::this_thread::yield();
    }
    sim.pushReport(id, {0, 9});
  });
  std::uint8_t buffer[65] = {};
  ReadResult result;
  do {
    result = connection->read(buffer, 1h);  // only a report can end this in time
  } while (result.status != Status::Report);
  pusher.join();
  EXPECT_EQ(buffer[1], 9);
}

TEST(SimulatedBackend, AnUnpluggedDeviceFailsReadsAndWritesAndCannotBeOpened) {
  SimulatedBackend sim;
  const auto id = sim.plug(deviceProfile(1, 2));
  const auto instance = sim.instanceIdOf(id);
  auto connection = sim.open(instance).connection;
  sim.pushReport(id, {0, 1});
  sim.unplug(id);
  std::uint8_t buffer[2] = {};
  const ReadResult read = connection->read(buffer, 1ms);
  EXPECT_EQ(read.status, Status::Failed);
  EXPECT_EQ(read.errorCode, SimulatedBackend::GoneErrorCode);
  const std::uint8_t report[1] = {0};
  EXPECT_FALSE(connection->write(report));
  const OpenResult reopened = sim.open(instance);
  EXPECT_EQ(reopened.connection, nullptr);
  EXPECT_EQ(reopened.failure.errorCode, SimulatedBackend::GoneErrorCode);
  EXPECT_FALSE(reopened.failure.accessDenied);
  EXPECT_FALSE(sim.productString(instance));
  EXPECT_EQ(sim.caps(instance).InputReportByteLength, 0);
  EXPECT_TRUE(sim.listDevices().empty());
}

TEST(SimulatedBackend, CountsConnectionsAndRecordsWrites) {
  SimulatedBackend sim;
  auto profile = deviceProfile(1, 2);
  profile.openFailure = OpenFailure{true, 13, "Permission denied"};
  const auto closed = sim.plug(profile);
  const auto id = sim.plug(deviceProfile(1, 2));
  EXPECT_EQ(sim.open(sim.instanceIdOf(closed)).connection, nullptr);
  {
    auto connection = sim.open(sim.instanceIdOf(id)).connection;
    EXPECT_EQ(sim.openConnections(), 1u);
    const std::uint8_t report[3] = {0, 5, 6};
    EXPECT_EQ(connection->write(report), 3u);
    sim.setWriteFails(id, true);
    EXPECT_FALSE(connection->write(report));
  }
  EXPECT_EQ(sim.openConnections(), 0u);
  EXPECT_EQ(sim.openCount(id), 1u);
  EXPECT_EQ(sim.writeAttempts(id), 2u);
  EXPECT_EQ(sim.writesTo(id), (std::vector<std::vector<std::uint8_t>>{{0, 5, 6}}));
}

// As a node whose access a udev rule grants later: refused with the failure given, then opened.
TEST(SimulatedBackend, AnOpenFailsWithTheGivenFailureUntilItIsCleared) {
  SimulatedBackend sim;
  auto profile = deviceProfile(1, 2);
  profile.openFailure = OpenFailure{false, 16, "Device or resource busy"};
  const auto id = sim.plug(profile);
  const std::string instance = sim.instanceIdOf(id);
  OpenResult refused = sim.open(instance);
  EXPECT_EQ(refused.connection, nullptr);
  EXPECT_FALSE(refused.failure.accessDenied);
  EXPECT_EQ(refused.failure.errorCode, 16u);
  EXPECT_EQ(refused.failure.reason, "Device or resource busy");

  sim.setOpenFailure(id, OpenFailure{true, 1, "Operation not permitted"});
  refused = sim.open(instance);
  EXPECT_EQ(refused.connection, nullptr);
  EXPECT_TRUE(refused.failure.accessDenied);
  EXPECT_EQ(refused.failure.errorCode, 1u);
  EXPECT_EQ(sim.openConnections(id), 0u);

  sim.setOpenFailure(id, std::nullopt);
  const OpenResult opened = sim.open(instance);
  EXPECT_NE(opened.connection, nullptr);
  EXPECT_EQ(sim.openConnections(id), 1u);
  EXPECT_EQ(sim.openCount(id), 1u);
  EXPECT_EQ(sim.openAttempts(id), 3u);
}

TEST(SimulatedBackend, AStallShorterThanTheWriteTimeoutStillWrites) {
  SimulatedBackend sim;
  const auto id = sim.plug(deviceProfile(1, 2));
  sim.setWriteStall(id, 20ms);
  auto connection = sim.open(sim.instanceIdOf(id)).connection;
  const std::uint8_t report[2] = {0, 1};
  EXPECT_EQ(connection->write(report), 2u);
}

TEST(SimulatedBackend, AStreamingDeviceDeliversQueuedReportsFirstThenCyclesItsStreamUntilStopped) {
  SimulatedBackend sim;
  auto profile = deviceProfile(1, 2);
  profile.streamedReports = {{0, 1}, {0, 2}, {0, 3}};
  const auto id = sim.plug(profile);
  auto connection = sim.open(sim.instanceIdOf(id)).connection;
  sim.pushReport(id, {0, 9});
  std::uint8_t buffer[2] = {};
  std::vector<std::uint8_t> seen;
  for (int i = 0; i < 6; ++i) {
    // A stream never waits: an hour-long time-out must not matter.
    ASSERT_EQ(connection->read(buffer, 1h).status, Status::Report);
    seen.push_back(buffer[1]);
  }
  EXPECT_EQ(seen, (std::vector<std::uint8_t>{9, 1, 2, 3, 1, 2}));
  sim.setStreamedReports(id, {});
  EXPECT_EQ(connection->read(buffer, 1ms).status, Status::Timeout);
  sim.setStreamedReports(id, {{0, 7}});
  ASSERT_EQ(connection->read(buffer, 1h).status, Status::Report);
  EXPECT_EQ(buffer[1], 7) << "a new stream starts at its first report";
  sim.unplug(id);
  EXPECT_EQ(connection->read(buffer, 1ms).status, Status::Failed)
      << "a gone device streams no more";
}

TEST(SimulatedBackend, StartingAStreamWakesAWaitingRead) {
  SimulatedBackend sim;
  const auto id = sim.plug(deviceProfile(1, 2));
  auto connection = sim.open(sim.instanceIdOf(id)).connection;
  std::thread starter([&] {
    while (sim.readRequests(id) == 0) {
      std::this_thread::yield();
    }
    sim.setStreamedReports(id, {{0, 4}});
  });
  std::uint8_t buffer[2] = {};
  ReadResult result;
  do {
    result = connection->read(buffer, 1h);  // only the stream can end this in time
  } while (result.status != Status::Report);
  starter.join();
  EXPECT_EQ(buffer[1], 4);
}

}  // namespace
}  // namespace hid::test

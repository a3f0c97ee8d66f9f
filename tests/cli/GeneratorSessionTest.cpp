// The session under watch: plug and unplug heard through the change source, a generator that
// arrives bound while none is, its reports delivered.
#include "cli/GeneratorSession.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "device/hid/sim/SimulatedBackend.h"
#include "protocol/GeneratorIdentity.h"
#include "tests/link/GeneratorProfiles.h"

namespace {

using hid::SimulatedBackend;
using Clock = std::chrono::steady_clock;
// Generous: the simulated change source and input thread answer in microseconds when the machine
// is idle, but not under load.
constexpr auto EventWait = std::chrono::seconds(20);

std::vector<std::uint8_t> reportWithFirstByte(std::uint8_t byte) {
  std::vector<std::uint8_t> report(ReportLength, 0);
  report[1] = byte;
  return report;
}

TEST(GeneratorSession, WatchHearsUnplugAndPlugAndBindsTheGeneratorThatArrives) {
  SimulatedBackend sim;
  const auto first = sim.plug(generatorProfile());
  MainLoop loop(makeSystemWaiter());
  GeneratorSession session(sim.sharedHandle(), sim.makeChangeSource(), loop, GeneratorChoice{});
  std::vector<std::string> events;
  session.setBindOnArrival(true);
  session.onPlug = [&](const std::string& node, const std::string& product) {
    events.push_back("plug " + node + " " + product);
  };
  session.onUnplug = [&](const std::string& node) { events.push_back("unplug " + node); };
  session.onBound = [&](const std::string& node) { events.push_back("bound " + node); };
  session.onReport = [&](const TReportData& data) {
    events.push_back("report " + std::to_string(data[0]));
  };

  ASSERT_TRUE(session.bind().ok());
  EXPECT_EQ(session.boundNode(), sim.instanceIdOf(first));
  EXPECT_TRUE(events.empty()) << "a device present at start is no plug";

  sim.pushReport(first, reportWithFirstByte(7));
  EXPECT_TRUE(session.waitForReport(0, Clock::now() + EventWait));

  sim.unplug(first);
  loop.runUntil(Clock::now() + EventWait, [&] { return session.lostGenerator(); });
  EXPECT_TRUE(session.lostGenerator());
  EXPECT_FALSE(session.isBound());

  // A device of another kind is no plug of a generator.
  SimulatedBackend::DeviceProfile mouse;
  mouse.vendorId = 0x046D;
  sim.plug(mouse);
  const auto second = sim.plug(generatorProfile(u"QUORVEL 2"));
  loop.runUntil(Clock::now() + EventWait, [&] { return session.isBound(); });
  ASSERT_TRUE(session.isBound());
  sim.pushReport(second, reportWithFirstByte(9));
  EXPECT_TRUE(session.waitForReport(1, Clock::now() + EventWait));

  const std::string firstNode = sim.instanceIdOf(first);
  const std::string secondNode = sim.instanceIdOf(second);
  EXPECT_EQ(events, (std::vector<std::string>{"report 7", "unplug " + firstNode,
                                              "plug " + secondNode + " QUORVEL 2",
                                              "bound " + secondNode, "report 9"}));
}

TEST(GeneratorSession, ReportsOfAnotherDeviceOrTooShortAreNotTheGenerators) {
  SimulatedBackend sim;
  const auto id = sim.plug(generatorProfile());
  MainLoop loop(makeSystemWaiter());
  GeneratorSession session(sim.sharedHandle(), sim.makeChangeSource(), loop, GeneratorChoice{});
  ASSERT_TRUE(session.bind().ok());
  sim.pushReport(id, std::vector<std::uint8_t>(ReportLength - 1, 0x11));
  sim.pushReport(id, reportWithFirstByte(3));
  ASSERT_TRUE(session.waitForReport(0, Clock::now() + EventWait));
  EXPECT_EQ(session.reportCount(), 1u);
  EXPECT_EQ((*session.latestReport())[0], 3);
}

}  // namespace

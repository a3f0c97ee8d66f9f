// The link's own life: a program that holds it as a member is already partly gone when the link
// goes, so nothing the link or its binding rule does on their way out may reach the program.
#include "link/GeneratorLink.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "device/hid/sim/SimulatedBackend.h"
#include "link/FirstThatOpensBinding.h"
#include "link/FollowDevicesBinding.h"
#include "tests/device/ManualEventLoop.h"
#include "tests/link/GeneratorProfiles.h"

namespace link_test {
namespace {

using namespace std::chrono_literals;
using hid::SimulatedBackend;

struct RuleCase {
  const char* name;
  bool followDevices;  // the window's rule; otherwise the first that opens
};

class LinkTeardown : public ::testing::TestWithParam<RuleCase> {};

TEST_P(LinkTeardown, AReportHandedOverWhileTheLinkGoesReachesNoneOfItsEvents) {
  hid::test::ManualEventLoop loop;
  auto backend = std::make_unique<SimulatedBackend>();
  const auto sim = backend->sharedHandle();
  const SimulatedBackend::DeviceId generator = sim->plug(generatorProfile());
  // Held as a program holds them: the binding rule right after the link, going before it.
  auto link = std::make_unique<GeneratorLink>(loop, std::move(backend), nullptr);
  std::unique_ptr<FollowDevicesBinding> follow;
  std::unique_ptr<FirstThatOpensBinding> first;
  if (GetParam().followDevices) {
    follow = std::make_unique<FollowDevicesBinding>(*link);
  } else {
    first = std::make_unique<FirstThatOpensBinding>(*link);
  }

  bool ownerGoing = false;
  int eventsWhileGoing = 0;
  const auto count = [&] { eventsWhileGoing += ownerGoing ? 1 : 0; };
  link->events.Report = [&](const TReportBuffer&) { count(); };
  link->events.ReadError = [&](hid::HidDevice&, std::uint32_t) { count(); };
  link->events.UpdateControlStates = count;
  link->events.GeneratorRefused = [&](const hid::HidDevice*) { count(); };
  link->events.Unplug = [&](const std::string&) { count(); };
  link->events.ProcessMessages = [&] { loop.runPending(); };
  link->events.RunHandler = [&](const std::function<void()>& handler) {
    count();
    handler();
  };
  if (first) {
    ASSERT_TRUE(first->bind());
  } else {
    follow->Hid_Reset(true);
  }
  ASSERT_TRUE(link->isBound());

  // The input thread reads the report and waits for the owner's thread to take it over.
  sim->pushReport(generator, std::vector<std::uint8_t>(ReportLength, 0));
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while ((sim->pendingReports(generator) > 0 || loop.queued() == 0) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_EQ(loop.queued(), 1u) << "the report's hand-over waits on the owner's thread";

  // The owner's destructor has begun: the members after the link are gone already.
  ownerGoing = true;
  follow.reset();
  first.reset();
  link.reset();
  EXPECT_EQ(eventsWhileGoing, 0);
}

INSTANTIATE_TEST_SUITE_P(Rules, LinkTeardown,
                         ::testing::Values(RuleCase{"FollowDevices", true},
                                           RuleCase{"FirstThatOpens", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace link_test

// The binding follows the devices as they come and go: the sequences of states from start-up,
// plugging, unplugging, second generators and devices that only carry the generator's IDs.
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/link/LinkFixture.h"

namespace link_test {
namespace {

struct Sequence {
  const char* name;
  // Devices present when the window starts, in the system's listing order.
  std::vector<std::pair<std::string, SimulatedBackend::DeviceProfile>> present;
  // What happens while the window runs.
  std::function<void(LinkFixture&)> running;
  const char* bound;  // "-" when nothing is bound
  bool detected;
  const char* checkedOut;
};

void PrintTo(const Sequence& seq, std::ostream* os) {
  *os << seq.name;
}

class BindingSequence : public LinkFixture, public ::testing::WithParamInterface<Sequence> {
 public:
  using LinkFixture::plug;
  using LinkFixture::unplug;
  FakeWindow& window() { return *window_; }
  SimulatedBackend& sim() { return *sim_; }
  hid::HidDevice* device(const std::string& name) { return deviceNamed(name); }
};

const std::vector<Sequence> kSequences = {
    {"StartWithGenerator", {{"G", generatorProfile()}}, nullptr, "G", true, "G"},
    {"StartWithNoDeviceAtAll", {}, nullptr, "-", false, ""},
    {"StartWithOtherDeviceOnly", {{"N", otherProfile()}}, nullptr, "-", false, ""},
    {"OtherDeviceListedBeforeGenerator",
     {{"N", otherProfile()}, {"G", generatorProfile()}},
     nullptr,
     "G",
     true,
     "G"},
    {"OtherDeviceListedAfterGenerator",
     {{"G", generatorProfile()}, {"N", otherProfile()}},
     nullptr,
     "G",
     true,
     "G"},
    {"TagMatchesInCapitalsInsideALongerWord",
     {{"G", generatorProfile(u"SUPERQUORVELGEN")}},
     nullptr,
     "G",
     true,
     "G"},
    {"TagWithOtherProductIdDoesNotMatch",
     {{"N",
       [] {
         auto profile = generatorProfile();
         profile.productId = 0x0004;
         return profile;
       }()}},
     nullptr,
     "-",
     false,
     ""},
    {"EmptyProductStringNeverMatches", {{"G", generatorProfile(u"")}}, nullptr, "-", false, "G"},
    {"PlugGeneratorWhileRunning",
     {},
     [](LinkFixture& f) { static_cast<BindingSequence&>(f).plug("G", generatorProfile()); },
     "G",
     true,
     "G"},
    {"UnplugBoundGenerator",
     {{"G", generatorProfile()}},
     [](LinkFixture& f) { static_cast<BindingSequence&>(f).unplug("G"); },
     "-",
     false,
     ""},
    {"UnplugAndPlugAgain",
     {{"G", generatorProfile()}},
     [](LinkFixture& f) {
       auto& s = static_cast<BindingSequence&>(f);
       s.unplug("G");
       s.plug("G again", generatorProfile());
     },
     "G again",
     true,
     "G again"},
    {"TwoGeneratorsAtStartBindTheLaterOne",
     {{"G1", generatorProfile()}, {"G2", generatorProfile()}},
     nullptr,
     "G2",
     true,
     "G1 G2"},
    {"SecondGeneratorArrivesAndIsBound",
     {{"G1", generatorProfile()}},
     [](LinkFixture& f) { static_cast<BindingSequence&>(f).plug("G2", generatorProfile()); },
     "G2",
     true,
     "G1 G2"},
    {"BoundSecondGeneratorGoesFirstIsBoundAgain",
     {{"G1", generatorProfile()}, {"G2", generatorProfile()}},
     [](LinkFixture& f) { static_cast<BindingSequence&>(f).unplug("G2"); },
     "G1",
     true,
     "G1"},
    // The unbound generator that goes is checked in at once, so its input thread stops.
    {"UnboundGeneratorGoesAndIsReleased",
     {{"G1", generatorProfile()}, {"G2", generatorProfile()}},
     [](LinkFixture& f) { static_cast<BindingSequence&>(f).unplug("G1"); },
     "G2",
     true,
     "G2"},
    {"OtherDeviceComesAndGoesWhileBound",
     {{"G", generatorProfile()}},
     [](LinkFixture& f) {
       auto& s = static_cast<BindingSequence&>(f);
       s.plug("N", otherProfile());
       s.unplug("N");
     },
     "G",
     true,
     "G"},
    // The fallback by IDs checks the ID-only device out, but nothing stays bound to it, so the
    // window does not claim a generator it cannot talk to.
    {"IdOnlyDeviceArrivesWhileUnbound",
     {},
     [](LinkFixture& f) { static_cast<BindingSequence&>(f).plug("X", idOnlyProfile()); },
     "-",
     false,
     "X"},
    {"IdOnlyDeviceComesAndGoes",
     {},
     [](LinkFixture& f) {
       auto& s = static_cast<BindingSequence&>(f);
       s.plug("X", idOnlyProfile());
       s.unplug("X");
     },
     "-",
     false,
     ""},
    {"IdOnlyDeviceListedBeforeGenerator",
     {{"X", idOnlyProfile()}, {"G", generatorProfile()}},
     nullptr,
     "G",
     true,
     "G X"},
    {"IdOnlyDeviceListedAfterGeneratorStaysFree",
     {{"G", generatorProfile()}, {"X", idOnlyProfile()}},
     nullptr,
     "G",
     true,
     "G"},
    {"DoubleClickKeepsTheBoundGenerator",
     {{"G", generatorProfile()}},
     [](LinkFixture& f) { static_cast<BindingSequence&>(f).window().lblDeviceStateDblClick(); },
     "G",
     true,
     "G"},
    {"DoubleClickDoesNotSeeADeviceTheSystemHasNotReported",
     {},
     [](LinkFixture& f) {
       auto& s = static_cast<BindingSequence&>(f);
       s.sim().plug(generatorProfile());  // no rescan yet
       s.window().lblDeviceStateDblClick();
     },
     "-",
     false,
     ""},
    // A generator whose product string cannot be read at its arrival is bound by the first
    // rebinding pass that can read it.
    {"UnreadableProductStringBoundOnceReadable",
     {{"G",
       [] {
         auto profile = generatorProfile();
         profile.productString.reset();
         return profile;
       }()}},
     [](LinkFixture& f) {
       auto& s = static_cast<BindingSequence&>(f);
       s.sim().setProductString(s.ids_.at("G"), u"Quorvel DDS");
       s.window().lblDeviceStateDblClick();
     },
     "G",
     true,
     "G"},
};

TEST_P(BindingSequence, EndsInTheExpectedState) {
  const Sequence& seq = GetParam();
  for (auto& [name, profile] : seq.present) {
    plugBeforeStart(name, profile);
  }
  start();
  if (seq.running) {
    seq.running(*this);
  }
  EXPECT_EQ(boundName(), seq.bound);
  EXPECT_EQ(link().detected(), seq.detected);
  EXPECT_EQ(window_->labelDetected, seq.detected) << "the last refresh showed another state";
  EXPECT_EQ(checkedOutNames(), seq.checkedOut);
  // Every checked-out device that can be opened reads its input; nothing else does.
  std::size_t checkedOut = 0;
  for (auto& [name, id] : ids_) {
    hid::HidDevice* d = deviceNamed(name);
    checkedOut += (d != nullptr && d->IsCheckedOut()) ? 1 : 0;
  }
  EXPECT_EQ(link().controller().readThreadCount(), checkedOut);
  // Binding never writes to a device.
  for (auto& [name, id] : ids_) {
    EXPECT_EQ(sim_->writeAttempts(id), 0u) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(Sequences, BindingSequence, ::testing::ValuesIn(kSequences),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LinkFixture, StartUpWithGeneratorChecksItOutOnceWithOneInputThread) {
  plugBeforeStart("G", generatorProfile());
  start();
  EXPECT_EQ(sim_->openCount(ids_.at("G")), 1u);
  EXPECT_EQ(link().controller().readThreadCount(), 1u);
}

TEST_F(LinkFixture, UnplugOfBoundGeneratorReleasesItAndTheRemovalChangesNothing) {
  plugBeforeStart("G", generatorProfile());
  start();
  const int refreshesBefore = window_->refreshes;
  unplug("G");
  EXPECT_EQ(link().boundDevice(), nullptr);
  EXPECT_FALSE(link().detected());
  EXPECT_EQ(deviceNamed("G"), nullptr) << "the gone generator left the list";
  EXPECT_EQ(sim_->openConnections(), 0u);
  EXPECT_GT(window_->refreshes, refreshesBefore);
}

TEST_F(LinkFixture, ClosingForgetsTheBindingWithoutReleasingTheDevice) {
  plugBeforeStart("G", generatorProfile());
  start();
  link().forgetBoundDevice();  // what closing the window does
  EXPECT_TRUE(deviceNamed("G")->IsCheckedOut());
  EXPECT_FALSE(link().SendControlReport(window_->HidOutReport));
  EXPECT_EQ(sim_->writeAttempts(ids_.at("G")), 0u);
}

TEST_F(LinkFixture, ProductStringOfADeviceWithOtherIdsIsNeverRead) {
  auto profile = generatorProfile();
  profile.productId = 0x0004;
  plugBeforeStart("N", profile);
  start();
  EXPECT_EQ(sim_->productStringReads(ids_.at("N")), 0u);
}

}  // namespace
}  // namespace link_test

// Two generators on one bench: with a serial number chosen, both binding rules bind that
// generator alone, whatever the plug order, and never open the other one.
#include "link/GeneratorChoice.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "device/hid/sim/SimulatedBackend.h"
#include "link/FirstThatOpensBinding.h"
#include "link/FollowDevicesBinding.h"
#include "link/GeneratorLink.h"
#include "tests/device/ManualEventLoop.h"
#include "tests/link/GeneratorProfiles.h"

namespace link_test {
namespace {

using hid::SimulatedBackend;

SimulatedBackend::DeviceProfile generatorWithSerial(std::u16string serial,
                                                    std::u16string product = u"Quorvel DDS") {
  SimulatedBackend::DeviceProfile profile = generatorProfile(std::move(product));
  profile.serialNumberString = std::move(serial);
  return profile;
}

// A link held as a program holds it, with one of the two rules over it and the serial number B
// chosen. Devices are named by their serial number.
class ChosenLink {
 public:
  explicit ChosenLink(bool followDevices) : followDevices_(followDevices) {}

  void plugBeforeStart(const std::string& serial) { beforeStart_.push_back(serial); }

  void start() {
    auto backend = std::make_unique<SimulatedBackend>();
    sim_ = backend->sharedHandle();
    for (const std::string& serial : beforeStart_) {
      plugInto(serial);
    }
    link_ = std::make_unique<GeneratorLink>(loop_, std::move(backend), nullptr);
    link_->events.ProcessMessages = [this] { loop_.runPending(); };
    const GeneratorChoice choice{std::nullopt, "B"};
    if (followDevices_) {
      follow_ = std::make_unique<FollowDevicesBinding>(*link_, choice);
      follow_->Hid_Reset(true);
      follow_->HidCtl1DeviceChange();
    } else {
      first_ = std::make_unique<FirstThatOpensBinding>(*link_, choice);
      bindProblem_.reset();
      if (const auto bound = first_->bind(); !bound) {
        bindProblem_ = bound.problem().text;
      }
      first_->setBindOnArrival(true);
    }
  }

  void plug(const std::string& serial) {
    plugInto(serial);
    link_->rescan();
  }
  void unplug(const std::string& serial) {
    sim_->unplug(ids_.at(serial));
    link_->rescan();
  }

  // The bound device's serial number as the device reports it, "-" when none is bound.
  std::string bound() { return link_->isBound() ? link_->boundSerialNumber() : std::string("-"); }
  // 0 for a generator never plugged in.
  std::size_t openAttempts(const std::string& serial) const {
    return ids_.contains(serial) ? sim_->openAttempts(ids_.at(serial)) : 0;
  }
  const std::optional<std::string>& bindProblem() const { return bindProblem_; }

 private:
  void plugInto(const std::string& serial) {
    ids_[serial] = sim_->plug(generatorWithSerial(std::u16string(serial.begin(), serial.end())));
  }

  const bool followDevices_;
  std::vector<std::string> beforeStart_;
  hid::test::ManualEventLoop loop_;
  std::unique_ptr<SimulatedBackend> sim_;
  std::map<std::string, SimulatedBackend::DeviceId> ids_;
  // Declared after what they use: the rule goes first, then the link.
  std::unique_ptr<GeneratorLink> link_;
  std::unique_ptr<FollowDevicesBinding> follow_;
  std::unique_ptr<FirstThatOpensBinding> first_;
  std::optional<std::string> bindProblem_;
};

struct ChoiceCase {
  const char* name;
  std::vector<std::string> present;  // plugged before start, in listing order
  std::function<void(ChosenLink&)> running;
  const char* bound;  // the bound generator's serial number, "-" for none
};

const std::vector<ChoiceCase> ChoiceCases = {
    {"ChosenListedAfterTheOther", {"A", "B"}, nullptr, "B"},
    {"ChosenListedBeforeTheOther", {"B", "A"}, nullptr, "B"},
    {"OtherAloneIsLeftUnbound", {"A"}, nullptr, "-"},
    {"ChosenPluggedLaterIsBound", {"A"}, [](ChosenLink& l) { l.plug("B"); }, "B"},
    {"OtherPluggedLaterIsLeftAlone", {"B"}, [](ChosenLink& l) { l.plug("A"); }, "B"},
    {"ChosenUnpluggedWithTheOtherPresent", {"A", "B"}, [](ChosenLink& l) { l.unplug("B"); }, "-"},
    {"ChosenUnpluggedAndPluggedAgain",
     {"A", "B"},
     [](ChosenLink& l) {
       l.unplug("B");
       l.plug("B");
     },
     "B"},
};

struct RuleCase {
  const char* name;
  bool followDevices;
};

void PrintTo(const RuleCase& rule, std::ostream* os) {
  *os << rule.name;
}

class ChoiceTable : public ::testing::TestWithParam<RuleCase> {};

TEST_P(ChoiceTable, BindsTheChosenSerialNumberAloneAndNeverOpensTheOther) {
  for (const ChoiceCase& row : ChoiceCases) {
    SCOPED_TRACE(row.name);
    ChosenLink link(GetParam().followDevices);
    for (const std::string& serial : row.present) {
      link.plugBeforeStart(serial);
    }
    link.start();
    if (row.running) {
      row.running(link);
    }
    EXPECT_EQ(link.bound(), row.bound);
    EXPECT_EQ(link.openAttempts("A"), 0u) << "the other generator was opened";
  }
}

TEST_P(ChoiceTable, NoGeneratorOfTheChosenSerialNumberIsSaidInItsWords) {
  ChosenLink link(GetParam().followDevices);
  link.plugBeforeStart("A");
  link.start();
  EXPECT_EQ(link.bound(), "-");
  if (!GetParam().followDevices) {
    EXPECT_EQ(link.bindProblem(), "no generator with serial number B");
  }
}

INSTANTIATE_TEST_SUITE_P(Rules, ChoiceTable,
                         ::testing::Values(RuleCase{"FollowDevices", true},
                                           RuleCase{"FirstThatOpens", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A device with the generator's IDs but not its product word, of another serial number: the
// window's fallback by IDs would take it, a chosen serial number leaves it closed.
TEST(GeneratorChoice, TheFallbackByIdsLeavesADeviceOfAnotherSerialNumberClosed) {
  hid::test::ManualEventLoop loop;
  auto backend = std::make_unique<SimulatedBackend>();
  const auto sim = backend->sharedHandle();
  const SimulatedBackend::DeviceId other =
      sim->plug(generatorWithSerial(u"A", u"Vendor Test Board"));
  GeneratorLink link(loop, std::move(backend), nullptr);
  link.events.ProcessMessages = [&] { loop.runPending(); };
  FollowDevicesBinding binding(link, GeneratorChoice{std::nullopt, "B"});
  binding.Hid_Reset(true);
  binding.HidCtl1DeviceChange();
  EXPECT_FALSE(link.isBound());
  EXPECT_EQ(sim->openAttempts(other), 0u);
}

TEST(GeneratorChoice, SaysWhatWasNotFound) {
  EXPECT_EQ(GeneratorChoice{}.noneFoundText(), "no generator found");
  EXPECT_EQ((GeneratorChoice{"/dev/hidraw3", std::nullopt}.noneFoundText()),
            "no HID device /dev/hidraw3");
  EXPECT_EQ((GeneratorChoice{std::nullopt, "TV-0042"}.noneFoundText()),
            "no generator with serial number TV-0042");
}

TEST(GeneratorChoice, AdmitsTheExactSerialNumberOnly) {
  const GeneratorChoice choice{std::nullopt, "TV-0042"};
  EXPECT_TRUE(choice.admitsSerialNumber(u"TV-0042"));
  EXPECT_FALSE(choice.admitsSerialNumber(u"TV-00420"));
  EXPECT_FALSE(choice.admitsSerialNumber(u"tv-0042"));
  EXPECT_FALSE(choice.admitsSerialNumber(u""));
  EXPECT_TRUE(GeneratorChoice{}.admitsSerialNumber(u""));
}

}  // namespace
}  // namespace link_test

// A generator whose node the user may not open is not bound, the status line says why in one line,
// and the generator is taken as soon as it can be opened: after a change notification, a re-plug
// or a double-click on the label. One table: each way the open can fail, in each situation.
#include <cerrno>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/link/LinkFixture.h"

namespace link_test {
namespace {

using namespace std::chrono_literals;

// The failures as the system reports them, and the end of the line each gives.
struct Refusal {
  const char* name;
  hid::OpenFailure failure;
  std::u16string lineEnd;
};

const Refusal Refusals[] = {
    {"EACCES",
     {true, EACCES, "Permission denied"},
     u", accès refusé : installez la règle udev (voir README)"},
    {"EPERM",
     {true, EPERM, "Operation not permitted"},
     u", accès refusé : installez la règle udev (voir README)"},
    {"EBUSY",
     {false, EBUSY, "Device or resource busy"},
     u", ouverture impossible : Device or resource busy"},
    {"EIO", {false, EIO, "Input/output error"}, u", ouverture impossible : Input/output error"},
};

class OpenFailureBinding;

struct Situation {
  const char* name;
  // Devices present at start-up, in listing order, each refused or not.
  std::vector<std::pair<std::string, bool>> present;
  // What happens while running, before access comes (a plug, ...).
  std::function<void(OpenFailureBinding&)> whileRefused;
  const char* boundWhileRefused;  // "-" when nothing is bound
  const char* namedInLine;        // the device the status line names; "" for no line at all
  // Access comes to every refused device, then this happens.
  std::function<void(OpenFailureBinding&)> afterAccess;
  const char* boundAfter;
};

class OpenFailureBinding : public LinkFixture,
                           public ::testing::WithParamInterface<std::tuple<Refusal, Situation>> {
 public:
  const hid::OpenFailure& failure() const { return std::get<0>(GetParam()).failure; }

  SimulatedBackend::DeviceProfile profile(bool refused) const {
    auto generator = generatorProfile();
    if (refused) {
      generator.openFailure = failure();
    }
    return generator;
  }

  void plugWhileRunning(const std::string& name, bool refused) {
    refused_[name] = refused;
    plug(name, profile(refused));
  }
  // What the system reports after `udevadm trigger`: a change, with the listing as it was.
  void changeNotification() { link().rescan(); }
  void doubleClick() { binding().Hid_Reset(false); }
  void grantAccess() {
    for (auto& [name, refused] : refused_) {
      if (refused) {
        sim_->setOpenFailure(ids_.at(name), std::nullopt);
      }
    }
  }

  std::u16string expectedLine(const std::string& name) const {
    const std::string node = sim_->instanceIdOf(ids_.at(name));
    return u"Générateur trouvé sur " + std::u16string(node.begin(), node.end()) +
           std::get<0>(GetParam()).lineEnd;
  }

  // Sends the current report, as a changed control would; the count of writes each device got.
  void send() { static_cast<void>(link().SendControlReport(window_->HidOutReport)); }

  std::map<std::string, bool> refused_;
};

void PrintTo(const std::tuple<Refusal, Situation>& param, std::ostream* os) {
  *os << std::get<0>(param).name << " " << std::get<1>(param).name;
}

void nothing(OpenFailureBinding&) {}

const Situation Situations[] = {
    {"RefusedAtStartUpTakenAfterAChangeNotification",
     {{"G", true}},
     nothing,
     "-",
     "G",
     [](OpenFailureBinding& t) { t.changeNotification(); },
     "G"},
    {"RefusedOnPlugTakenWhenPluggedAgain",
     {},
     [](OpenFailureBinding& t) { t.plugWhileRunning("G", true); },
     "-",
     "G",
     [](OpenFailureBinding& t) {
       t.unplug("G");
       t.plugWhileRunning("G again", false);
     },
     "G again"},
    {"RefusedOnPlugTakenAfterAChangeNotification",
     {},
     [](OpenFailureBinding& t) { t.plugWhileRunning("G", true); },
     "-",
     "G",
     [](OpenFailureBinding& t) { t.changeNotification(); },
     "G"},
    {"RefusedAtStartUpTakenAfterADoubleClick",
     {{"G", true}},
     nothing,
     "-",
     "G",
     [](OpenFailureBinding& t) { t.doubleClick(); },
     "G"},
    // The one that opens is bound, in the same order as always, and nothing is said.
    {"TwoGeneratorsTheFirstRefused",
     {{"G1", true}, {"G2", false}},
     nothing,
     "G2",
     "",
     [](OpenFailureBinding& t) { t.changeNotification(); },
     "G2"},
    {"TwoGeneratorsTheLaterRefused",
     {{"G1", false}, {"G2", true}},
     nothing,
     "G1",
     "",
     [](OpenFailureBinding& t) { t.changeNotification(); },
     "G2"},
    {"TwoGeneratorsBothRefusedTheLineNamesTheFirst",
     {{"G1", true}, {"G2", true}},
     nothing,
     "-",
     "G1",
     [](OpenFailureBinding& t) { t.doubleClick(); },
     "G2"},
};

TEST_P(OpenFailureBinding, NotBoundWhileRefusedSaysWhyOnceAndTakenWhenAccessComes) {
  const Situation& situation = std::get<1>(GetParam());
  for (auto& [name, refused] : situation.present) {
    refused_[name] = refused;
    plugBeforeStart(name, profile(refused));
  }
  start();
  situation.whileRefused(*this);

  {
    SCOPED_TRACE("while refused");
    const bool detected = std::string(situation.boundWhileRefused) != "-";
    EXPECT_EQ(boundName(), situation.boundWhileRefused);
    EXPECT_EQ(link().detected(), detected);
    EXPECT_EQ(window_->labelDetected, detected) << "the last refresh showed another state";
    const std::vector<std::u16string> line = *situation.namedInLine
                                                 ? std::vector{expectedLine(situation.namedInLine)}
                                                 : std::vector<std::u16string>{};
    EXPECT_EQ(window_->statusTexts(), line);
    // Rescans that change nothing tell nothing again.
    changeNotification();
    changeNotification();
    EXPECT_EQ(window_->statusTexts(), line);
    EXPECT_EQ(boundName(), situation.boundWhileRefused);
    send();
    for (auto& [name, refused] : refused_) {
      if (refused && deviceNamed(name) != nullptr) {
        EXPECT_FALSE(deviceNamed(name)->IsCheckedOut()) << name;
        EXPECT_EQ(sim_->openConnections(ids_.at(name)), 0u) << name;
        EXPECT_EQ(sim_->writeAttempts(ids_.at(name)), 0u) << name << ": nothing is written";
      }
    }
    if (detected) {
      EXPECT_EQ(sim_->writesTo(ids_.at(situation.boundWhileRefused)).size(), 1u);
    }
  }

  grantAccess();
  situation.afterAccess(*this);

  {
    SCOPED_TRACE("once access has come");
    EXPECT_EQ(boundName(), situation.boundAfter);
    EXPECT_TRUE(link().detected());
    EXPECT_TRUE(window_->labelDetected);
    if (*situation.namedInLine) {
      EXPECT_EQ(window_->statusTexts(),
                (std::vector<std::u16string>{expectedLine(situation.namedInLine), u""}))
          << "the line is cleared once the generator is taken";
    } else {
      EXPECT_TRUE(window_->statusTexts().empty());
    }
    const hid::HidDevice* bound = link().boundDevice();
    ASSERT_NE(bound, nullptr);
    EXPECT_TRUE(bound->hasReadThread()) << "the generator taken late reads its input too";

    const auto id = ids_.at(situation.boundAfter);
    const std::size_t writesBefore = sim_->writesTo(id).size();
    send();
    ASSERT_EQ(sim_->writesTo(id).size(), writesBefore + 1);
    EXPECT_EQ(sim_->writesTo(id).back().size(), SimulatedBackend::GeneratorReportLength);

    const int appliesBefore = window_->applies;
    sim_->pushReport(id, std::vector<std::uint8_t>(SimulatedBackend::GeneratorReportLength, 0));
    EXPECT_TRUE(loop_->runUntil([&] { return window_->applies > appliesBefore; }, 10s))
        << "the generator's input report never reached the window";
  }
}

INSTANTIATE_TEST_SUITE_P(Table, OpenFailureBinding,
                         ::testing::Combine(::testing::ValuesIn(Refusals),
                                            ::testing::ValuesIn(Situations)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  std::get<1>(info.param).name;
                         });

// A refused generator that goes takes its line with it; the user is not left with a stale reason.
TEST_F(LinkFixture, TheLineIsClearedWhenTheRefusedGeneratorGoes) {
  auto refused = generatorProfile();
  refused.openFailure = hid::OpenFailure{true, EACCES, "Permission denied"};
  plugBeforeStart("G", refused);
  start();
  ASSERT_EQ(window_->statusTexts().size(), 1u);
  unplug("G");
  EXPECT_EQ(window_->statusTexts(), (std::vector<std::u16string>{window_->statusTexts()[0], u""}));
  EXPECT_FALSE(link().detected());
}

// Nothing but generators is ever opened to find out: an ID-only device that cannot be opened is
// not named, and a device with other IDs is never tried.
TEST_F(LinkFixture, OnlyAGeneratorIsNamed) {
  auto idOnly = idOnlyProfile();
  idOnly.openFailure = hid::OpenFailure{true, EACCES, "Permission denied"};
  plugBeforeStart("X", idOnly);
  plugBeforeStart("N", otherProfile());
  start();
  EXPECT_TRUE(window_->statusTexts().empty());
  EXPECT_FALSE(link().detected());
  EXPECT_EQ(sim_->openAttempts(ids_.at("N")), 0u);
}

}  // namespace
}  // namespace link_test

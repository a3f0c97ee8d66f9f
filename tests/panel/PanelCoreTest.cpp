// The panel core without any toolkit: its start-up state, the control states and the label, the
// change flow from a control to the report on the wire, the read-back without echo, the status
// texts and the errors that escape a handler. The view records what the core tells a window;
// the devices are simulated and reach the core through the real input thread and hand-over.
#include "panel/PanelCore.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "device/hid/sim/SimulatedBackend.h"
#include "panel/PanelTexts.h"
#include "protocol/ReportLayout.h"
#include "tests/app/ExpectedReport.h"
#include "tests/device/ManualEventLoop.h"
#include "tests/link/GeneratorProfiles.h"
#include "tests/panel/RecordingView.h"

namespace panel_test {
namespace {

using namespace std::chrono_literals;
using hid::SimulatedBackend;
using Report = std::vector<std::uint8_t>;

// A bound on every wait, so a fault fails the test instead of hanging it; never a check of speed.
constexpr auto Patience = 20s;

constexpr ControlId Box1{1, Role::Enabled};
constexpr ControlId Box2{2, Role::Enabled};
constexpr ControlId Freq1{1, Role::Freq};
constexpr ControlId Freq2{2, Role::Freq};

// A core whose change handler can be made to fail once, as any handler's error would.
class TestCore : public panel::PanelCore {
 public:
  using PanelCore::PanelCore;
  // One-shot: the handler clears it before throwing, so the change after the failed one runs
  // normally.
  bool failNextChange = false;
  // The throw comes before the base handler is called, so a failed change builds and sends no
  // report.
  void seFreq1Change(ControlId Sender) override {
    if (failNextChange) {
      failNextChange = false;
      throw std::runtime_error("Panne simulée");
    }
    PanelCore::seFreq1Change(Sender);
  }
};

// The panel over simulated devices, driven by hand on the test's thread.
struct PanelRig {
  // Builds and shows the panel over the devices plugged so far.
  void start() {
    // The core takes ownership of the loop; the raw pointer kept beside it lets the test drive the
    // loop and is valid only while the core lives.
    auto ownLoop = std::make_unique<hid::test::ManualEventLoop>();
    loop = ownLoop.get();
    view.processMessages = [this] { loop->runPending(); };
    core = std::make_unique<TestCore>(view, std::move(ownLoop), devices.sharedHandle(), nullptr);
    // Connected before FormCreate, so that control events raised during start-up already reach the
    // core, as later clicks do.
    view.controlEvent = [this](ControlId id) { core->ControlEvent(id); };
    core->FormCreate();
    core->FormShow();
  }

  // The device sends a report; returns once the core has handled it.
  void deliver(SimulatedBackend::DeviceId id, Report report) {
    // Counted before the push. An empty queue only shows that the report was taken; a higher count
    // shows that the reader has come back for the next one. Counting after the push could miss
    // that request and wait until Patience runs out.
    const std::size_t requests = devices.readRequests(id);
    devices.pushReport(id, std::move(report));
    ASSERT_TRUE(loop->runUntil(
        [&] { return devices.pendingReports(id) == 0 && devices.readRequests(id) > requests; },
        Patience))
        << "the report was never handed over";
    // Runs what the input thread has posted but the wait has not yet run, so the caller sees the
    // report's full effect.
    loop->runPending();
  }

  // Hex text instead of raw bytes, so that a failed comparison can be read.
  std::vector<std::string> sent(SimulatedBackend::DeviceId id) const {
    return hexReports(devices.writesTo(id));
  }

  // Declared first: the core, and the link's controller in it, go before the devices.
  SimulatedBackend devices;
  RecordingView view;
  // Not owned: it points into the core, which holds the loop.
  hid::test::ManualEventLoop* loop = nullptr;
  std::unique_ptr<TestCore> core;
};

TEST(PanelCore, FormCreateSetsTheStartUpStateOverAnyPrevious) {
  PanelRig rig;
  const auto generator = rig.devices.plug(generatorProfile());
  rig.start();
  ASSERT_TRUE(rig.core->link().detected());
  // Any non-zero filling does: the buffer must differ from an empty one, or the check after the
  // second FormCreate would prove nothing.
  Report report(ReportLength, 0xA5);
  report[0] = 0;
  rig.deliver(generator, report);
  ASSERT_NE(rig.core->link().latestReport().HidInReport, TReportBuffer{});
  rig.core->HidOutReport.fill(0x5A);
  rig.core->GenState[2].CtrlWord = cwSquare;

  // The second call meets a bound generator, a received report, a filled output buffer and a
  // changed control word, and has to reset all four.
  rig.core->FormCreate();

  EXPECT_FALSE(rig.core->link().detected());
  EXPECT_EQ(rig.core->link().latestReport().HidInReport, TReportBuffer{});
  EXPECT_EQ(rig.core->HidOutReport, TReportBuffer{});
  EXPECT_EQ(rig.core->GenState[2], InitGeneratorState()[2]);
}

// One start-up situation: whether a generator is plugged, and the wanted state of each generator's
// box.
struct StateRow {
  const char* name;
  bool generatorPlugged;
  bool box1;
  bool box2;
};

TEST(PanelCore, ControlStatesFollowTheDetectionAndEachGeneratorsBox) {
  const StateRow rows[] = {
      {"NoGenerator", false, true, true},        {"NoGeneratorBoxesOff", false, false, true},
      {"GeneratorBothOn", true, true, true},     {"GeneratorFirstOff", true, false, true},
      {"GeneratorSecondOff", true, true, false},
  };
  for (const StateRow& row : rows) {
    SCOPED_TRACE(row.name);
    PanelRig rig;
    if (row.generatorPlugged) {
      rig.devices.plug(generatorProfile());
    }
    rig.start();
    if (!row.box1) {
      rig.view.click(Box1);
    }
    if (!row.box2) {
      rig.view.click(Box2);
    }
    rig.core->UpdateControlStates();

    const bool detected = row.generatorPlugged;
    EXPECT_EQ(rig.view.labelCaption,
              detected ? panel::DeviceDetectedText : panel::DeviceNotDetectedText);
    EXPECT_EQ(rig.view.labelColour, detected ? panel::clLime : panel::clRed);
    for (const auto& [gen, box] :
         {std::pair{std::uint8_t{1}, row.box1}, {std::uint8_t{2}, row.box2}}) {
      // A box follows the detection alone, while the controls it governs also need the box
      // checked. In GeneratorFirstOff, generator 1 keeps a usable box with its followers off, and
      // generator 2 has everything on.
      EXPECT_EQ(rig.view.isEnabled({gen, Role::Enabled}), detected) << "generator " << int{gen};
      for (const Role role : panel::FollowerRoles) {
        EXPECT_EQ(rig.view.isEnabled({gen, role}), detected && box)
            << "generator " << int{gen} << " role " << static_cast<int>(role);
      }
    }
  }
}

TEST(PanelCore, EachTypedCharacterSendsTheWholeReportAndShowsGenerator2sFrequency) {
  PanelRig rig;
  const auto generator = rig.devices.plug(generatorProfile());
  rig.start();
  ASSERT_TRUE(rig.core->link().detected());

  // The view raises one change for the emptied field and one for each digit: "", "2", "25", "250",
  // "2500". That makes five reports, each carrying both generators.
  rig.view.typeOver(Freq1, "2500");

  // Emptying the field sends 0 Hz first: the field reads what its text says.
  EXPECT_EQ(rig.sent(generator), hexReports({expectedReport({true, cwSine, 0.0}, {}),
                                             expectedReport({true, cwSine, 2.0}, {}),
                                             expectedReport({true, cwSine, 25.0}, {}),
                                             expectedReport({true, cwSine, 250.0}, {}),
                                             expectedReport({true, cwSine, 2500.0}, {})}));
  // The text shows generator 2's untouched 1000.0 Hz in millihertz, although generator 1's field
  // was typed in.
  EXPECT_EQ(rig.view.statusTexts.back(), u"dwFreq = 1000000");
}

TEST(PanelCore, AWaveformOrABoxChangeSendsOneReportOfBothGenerators) {
  PanelRig rig;
  const auto generator = rig.devices.plug(generatorProfile());
  rig.start();

  // Checking Square unchecks Sine without a second event, so the switch costs one report and not
  // two.
  rig.view.click({2, Role::Square});
  rig.view.click({2, Role::Square});  // already checked: nothing
  rig.view.click(Box1);

  // The empty braces stand for a generator in its start-up state. The second report still carries
  // generator 2's square wave, since each report is built from both generators.
  EXPECT_EQ(rig.sent(generator),
            hexReports({expectedReport({}, {true, cwSquare, 1000.0}),
                        expectedReport({false, cwSine, 1000.0}, {true, cwSquare, 1000.0})}));
  EXPECT_FALSE(rig.view.isEnabled(Freq1)) << "the box turns its generator's controls off";
  EXPECT_TRUE(rig.view.isEnabled(Box1)) << "and stays usable to turn it back on";
}

TEST(PanelCore, WithoutAGeneratorTheReportIsBuiltButNotSent) {
  PanelRig rig;
  rig.start();
  ASSERT_FALSE(rig.core->link().detected());
  // The handler is called directly because without a generator the controls are disabled, and the
  // view ignores a click on a disabled control.
  rig.core->seFreq1Change(Freq2);
  EXPECT_EQ(hexBytes(Report(rig.core->HidOutReport.begin(), rig.core->HidOutReport.end())),
            hexBytes(expectedReport({}, {})));
  EXPECT_EQ(rig.view.statusTexts.back(), u"dwFreq = 1000000");
}

TEST(PanelCore, AFrequencyTheReportCannotCarryIsNeverSentWrapped) {
  PanelRig rig;
  const auto generator = rig.devices.plug(generatorProfile());
  rig.start();

  // The report holds millihertz in 32 bits. 5 000 000 Hz is 5 000 000 000 mHz, above the limit of
  // 4 294 967 295; wrapped, it would set about 705 032.7 Hz.
  rig.view.typeOver(Freq2, "5000000");

  // "5", "50", ... "500000" are sent; "5000000" Hz would wrap, and goes nowhere.
  const auto writes = rig.devices.writesTo(generator);
  // Six values from "5" to "500000", plus the 0 Hz of the emptied field.
  ASSERT_EQ(writes.size(), 7u);
  EXPECT_EQ(hexBytes(writes.back()), hexBytes(expectedReport({}, {true, cwSine, 500000.0})));
  EXPECT_EQ(rig.view.statusTexts.back(), u"Fréquence hors plage : 0 à 4 294 967,295 Hz");
}

TEST(PanelCore, AReportedStateIsShownWithoutBeingSentBack) {
  PanelRig rig;
  const auto generator = rig.devices.plug(generatorProfile());
  rig.start();
  // Remembered so that the later comparison shows the read-back adds no status text, as a change
  // made by the user would.
  const std::size_t textsBefore = rig.view.statusTexts.size();

  // Generator 1: triangle at 1 234 567 mHz; generator 2: a control word that names no waveform.
  TReportBuffer report{};
  // 1 234 567 mHz is 1234.567 Hz, which the field shows with one decimal as 1234.6.
  WriteGenBlock(GenBlockOfReport(report, 1), {EnableByteRunning, cwTriangle, 1'234'567, 0, 0});
  WriteGenBlock(GenBlockOfReport(report, 2), {EnableByteRunning, 0x1234, 12'500, 0, 0});
  rig.deliver(generator, Report(report.begin(), report.end()));

  EXPECT_TRUE(rig.view.Checked({1, Role::Triangle}));
  EXPECT_FALSE(rig.view.Checked({1, Role::Sine}));
  EXPECT_EQ(rig.view.text(Freq1), "1234.6");
  EXPECT_TRUE(rig.view.Checked({2, Role::Sine}))
      << "a word that names no waveform changes no button";
  EXPECT_EQ(rig.view.text(Freq2), "12.5");
  // The view raises an event for each button checked and each text changed, so the core must keep
  // its change handlers detached while it shows a report. Otherwise the panel would send the
  // device's own state back to it.
  EXPECT_TRUE(rig.devices.writesTo(generator).empty());
  EXPECT_EQ(rig.view.statusTexts.size(), textsBefore);

  // The handler is attached again: the next change sends, with the value as shown.
  rig.view.click({2, Role::Triangle});
  // Generator 1 goes out as 1234.6 Hz, not 1234.567: the report is built from the fields, so the
  // digits lost in display are not sent.
  EXPECT_EQ(rig.sent(generator),
            hexReports({expectedReport({true, cwTriangle, 1234.6}, {true, cwTriangle, 12.5})}));
}

TEST(PanelCore, AViewCallThatThrowsDuringTheReadBackLeavesTheHandlersAttached) {
  PanelRig rig;
  const auto generator = rig.devices.plug(generatorProfile());
  rig.start();
  // The failure strikes in the middle of the read-back, while the change handlers are detached.
  rig.view.failNextValueWrite = true;

  TReportBuffer report{};
  // 300 Hz differs from the 1000.0 shown, so the core has to write the field and meets the
  // failure.
  WriteGenBlock(GenBlockOfReport(report, 1), GenBlockFor(true, cwSine, 300.0));
  WriteGenBlock(GenBlockOfReport(report, 2), GenBlockFor(true, cwSine, 1000.0));
  rig.deliver(generator, Report(report.begin(), report.end()));
  ASSERT_EQ(rig.view.errors, std::vector<std::u16string>{u"Panne de la fenêtre"});

  // A handler left detached would make its control silently dead, so every follower of both
  // generators is checked, not just the one whose write failed.
  for (std::uint8_t gen = 1; gen <= GenCount; ++gen) {
    for (const Role role : panel::FollowerRoles) {
      EXPECT_TRUE(rig.core->ChangeHandlerAttached({gen, role}))
          << "generator " << int{gen} << " role " << static_cast<int>(role);
    }
  }
  rig.view.click({1, Role::Square});
  // Still 1000.0 Hz: the view threw before it changed the text, so the reported 300 Hz never
  // reached the field.
  EXPECT_EQ(rig.sent(generator), hexReports({expectedReport({true, cwSquare, 1000.0}, {})}));
}

TEST(PanelCore, AReportThatReadsAsTheTypedTextLeavesTheTextAlone) {
  PanelRig rig;
  const auto generator = rig.devices.plug(generatorProfile());
  rig.start();
  rig.view.typeOver(Freq1, "2");
  TReportBuffer report{};
  // The view's Shows compares values as formatted: "2" reads as 2.0 and so does the report, hence
  // there is nothing to write.
  WriteGenBlock(GenBlockOfReport(report, 1), GenBlockFor(true, cwSine, 2.0));
  WriteGenBlock(GenBlockOfReport(report, 2), GenBlockFor(true, cwSine, 1000.0));
  rig.deliver(generator, Report(report.begin(), report.end()));
  EXPECT_EQ(rig.view.text(Freq1), "2") << "rewritten as 2.0, the next digit would make 2.05";
}

TEST(PanelCore, ReadErrorsShowTheProductAndTheUnsignedCode) {
  PanelRig rig;
  const auto generator = rig.devices.plug(generatorProfile(u"Quorvel DDS"));
  rig.start();
  // The largest 32-bit code: printed as a signed number it would read -1.
  rig.devices.setReadError(generator, 4294967295u);
  // The error comes from the input thread, so the test waits for its text instead of expecting it
  // at once.
  ASSERT_TRUE(rig.loop->runUntil([&] { return !rig.view.statusTexts.empty(); }, Patience));
  EXPECT_EQ(rig.view.statusTexts.back(), u"HID Error: Quorvel DDS 4294967295");
  rig.devices.setReadError(generator, std::nullopt);
}

TEST(PanelCore, AnUnopenableGeneratorIsToldOnceAndTheLineGoesWhenItOpens) {
  PanelRig rig;
  auto locked = generatorProfile();
  locked.openFailure = hid::OpenFailure{true, 13, "Permission denied"};
  const auto generator = rig.devices.plug(locked);
  rig.start();
  // The line names the device's node, which the simulation assigns, so the expected text is built
  // from it.
  const std::string node = rig.devices.instanceIdOf(generator);
  const std::u16string line = u"Générateur trouvé sur " + std::u16string(node.begin(), node.end()) +
                              u", accès refusé : installez la règle udev (voir README)";
  EXPECT_EQ(rig.view.statusTexts, std::vector<std::u16string>{line});
  EXPECT_EQ(rig.view.logLines, std::vector<std::u16string>{line});
  // A double click on the label makes the core look for the generator again; here it meets the
  // same refusal.
  rig.core->lblDeviceStateDblClick();
  EXPECT_EQ(rig.view.statusTexts.size(), 1u) << "the same situation is not told again";

  rig.devices.setOpenFailure(generator, std::nullopt);
  rig.core->lblDeviceStateDblClick();
  EXPECT_TRUE(rig.core->link().detected());
  // The empty text is what clears the line from the message panel once the generator opens.
  EXPECT_EQ(rig.view.statusTexts, (std::vector<std::u16string>{line, u""}));
}

TEST(PanelCore, AnErrorThatEscapesAHandlerIsReportedAndThePanelGoesOn) {
  PanelRig rig;
  const auto generator = rig.devices.plug(generatorProfile());
  rig.start();
  rig.core->failNextChange = true;

  // The view has already checked Square when the handler throws; the error ends up in the window
  // and in the log instead of leaving the click.
  rig.view.click({1, Role::Square});
  EXPECT_EQ(rig.view.errors, std::vector<std::u16string>{u"Panne simulée"});
  EXPECT_EQ(rig.view.logLines, std::vector<std::u16string>{u"Panne simulée"});
  EXPECT_TRUE(rig.devices.writesTo(generator).empty());

  rig.view.click({1, Role::Triangle});
  // A single report: the failed change was dropped, not queued to be sent with the next one.
  EXPECT_EQ(rig.sent(generator), hexReports({expectedReport({true, cwTriangle, 1000.0}, {})}));
}

TEST(PanelCore, ClosingForgetsTheGeneratorAndSendsNothing) {
  PanelRig rig;
  const auto generator = rig.devices.plug(generatorProfile());
  rig.start();
  rig.core->FormClose();
  // A click after closing must not reach the device, and the link must no longer hold it.
  rig.view.click({1, Role::Square});
  EXPECT_TRUE(rig.devices.writesTo(generator).empty());
  EXPECT_EQ(rig.core->link().boundDevice(), nullptr);
}

}  // namespace
}  // namespace panel_test

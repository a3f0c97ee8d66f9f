// From the user's key presses and clicks to the bytes the bound generator receives and the text
// of the status bar.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <functional>
#include <memory>
#include <vector>

#include "app/FloatSpinEdit.h"
#include "app/PanelStatusBar.h"
#include "protocol/GenState.h"
#include "tests/app/ExpectedReport.h"
#include "tests/app/LinkedWindow.h"
#include "tests/app/LocaleGuard.h"
#include "tests/app/ModalDialogCatcher.h"
#include "tests/app/QtPrinters.h"
#include "tests/app/WatchedCore.h"

namespace {

// The limit is the largest unsigned 32-bit count of millihertz, 4294967295, written in Hz. The
// tests compare the whole text, so its spaces and accents count.
const QString RangeErrorText = QStringLiteral("Fréquence hors plage : 0 à 4 294 967,295 Hz");

// The report of the window's start-up settings (both generators on, sine, 1000.0 Hz), byte for
// byte as the generator's documentation gives it.
const Report StartUpReport = [] {
  // Both generators start with the same settings, so one block is copied to both offsets and every
  // byte outside the two blocks stays 0.
  Report report(ReportLength, 0);
  const Report block = {0x00, 0x00, 0x20, 0x40, 0x42, 0x0F, 0x00, 0xF1, 0x69, 0x00, 0x40};
  std::copy(block.begin(), block.end(), report.begin() + Gen1BlockStart);
  std::copy(block.begin(), block.end(), report.begin() + Gen2BlockStart);
  return report;
}();

// Generator 1 at 0 Hz: 0 mHz and tuning word 0, so both FREQ0 words are the bare write prefix.
const Report EmptiedReport = [] {
  // Starts from a copy of StartUpReport, so this constant must stay defined after it: objects of
  // one source file are initialised in the order they are written. Generator 2 keeps its start-up
  // block.
  Report report = StartUpReport;
  const Report block = {0x00, 0x00, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x00, 0x40};
  std::copy(block.begin(), block.end(), report.begin() + Gen1BlockStart);
  return report;
}();

// Fills in for the generator that a case leaves alone, so its defaults must agree with the
// settings the window starts with.
const GenSettings StartUp{};

// One row is one run on a new window: before, then the count of writes, then change. Only what
// change causes is compared.
struct ChangeCase {
  const char* name;
  std::function<void(TfmMain&)> before;  // runs before the writes are counted; may be empty
  std::function<void(TfmMain&)> change;  // the user's action
  // In the order of arrival. When it is empty, status is ignored and the panel must keep the text
  // it had before the change.
  std::vector<Report> sent;
  QString status;  // panel 1 afterwards
};

// Generator 1 runs on sine at freqHz while generator 2 stays at start-up, so a report that alters
// the wrong generator does not match.
Report withGen1(double freqHz) {
  return expectedReport({true, cwSine, freqHz}, StartUp);
}

Report withGen2(double freqHz) {
  return expectedReport(StartUp, {true, cwSine, freqHz});
}

// The click puts the focus in the field before the key goes to it. The size of the step does not
// matter to the callers: their expected reports are the same as without it.
void stepUp(FloatSpinEdit* field) {
  QTest::mouseClick(field->lineEdit(), Qt::LeftButton);
  QTest::keyClick(field->lineEdit(), Qt::Key_Up);
}

// Generator 1 and 2 set apart from each other and from the start-up values, without moving the
// focus into a field.
void setDistinctFrequencies(TfmMain& w) {
  // These values must match gen1Apart and gen2Apart in the test below. Anything sent while they
  // are set comes before the writes are counted.
  w.seFreq1->setFloatValue(123.4);
  w.seFreq2->setFloatValue(440.0);
}

}  // namespace

TEST(ChangeFlow, SendsTheReportOfBothGeneratorsForEveryChange) {
  // Fixes the decimal point in the fields: the last row types digits after the one in 4294967.2.
  const LocaleGuard locale(EnglishUs);
  // With two values that differ from each other and from 1000.0, a report that swaps the
  // generators or falls back to start-up values is noticed.
  const GenSettings gen1Apart{true, cwSine, 123.4};
  const GenSettings gen2Apart{true, cwSine, 440.0};
  // dwFreq in the status text is generator 2's frequency in mHz, whichever control changed: typing
  // 2500 for generator 1 leaves 1000000, and 440.0 Hz on generator 2 gives 440000.
  const std::vector<ChangeCase> cases = {
      {"a phase step at start-up sends the start-up settings alone",
       {},
       [](TfmMain& w) { stepUp(w.sePhase1); },
       {StartUpReport},
       "dwFreq = 1000000"},
      {"typing 2, 5, 0, 0 over the selected frequency sends four reports",
       {},
       [](TfmMain& w) { typeOver(w.seFreq1, "2500"); },
       {withGen1(2.0), withGen1(25.0), withGen1(250.0), withGen1(2500.0)},
       "dwFreq = 1000000"},
      {"emptying the frequency sends 0 mHz and tuning word 0",
       {},
       [](TfmMain& w) {
         // Selecting everything first makes the deletion a single edit, hence a single report.
         // Deleting one character at a time would send one for each shorter number.
         QTest::mouseClick(w.seFreq1->lineEdit(), Qt::LeftButton);
         QTest::keyClick(w.seFreq1->lineEdit(), Qt::Key_A, Qt::ControlModifier);
         QTest::keyClick(w.seFreq1->lineEdit(), Qt::Key_Backspace);
       },
       {EmptiedReport},
       "dwFreq = 1000000"},
      {"clicking the checked waveform sends nothing",
       {},
       [](TfmMain& w) { QTest::mouseClick(w.rbWfSinus1, Qt::LeftButton); },
       {},
       ""},
      {"choosing another waveform sends one report",
       {},
       [](TfmMain& w) { QTest::mouseClick(w.rbWfSquare2, Qt::LeftButton); },
       {expectedReport(StartUp, {true, cwSquare, 1000.0})},
       "dwFreq = 1000000"},
      {"a stopped generator still carries its waveform and frequency",
       [](TfmMain& w) { QTest::mouseClick(w.rbWfTriangle1, Qt::LeftButton); },
       [](TfmMain& w) { QTest::mouseClick(w.cbGenEnabled1, Qt::LeftButton); },
       {expectedReport({false, cwTriangle, 1000.0}, StartUp)},
       "dwFreq = 1000000"},
      {"turning generator 2 off and on again",
       {},
       [](TfmMain& w) {
         // Each click sends its own report. The second equals the start-up report, so switching
         // off has lost neither the waveform nor the frequency.
         QTest::mouseClick(w.cbGenEnabled2, Qt::LeftButton);
         QTest::mouseClick(w.cbGenEnabled2, Qt::LeftButton);
       },
       {expectedReport(StartUp, {false, cwSine, 1000.0}), StartUpReport},
       "dwFreq = 1000000"},
      {"a phase edit sends the other controls' settings",
       setDistinctFrequencies,
       [](TfmMain& w) { stepUp(w.sePhase1); },
       {expectedReport(gen1Apart, gen2Apart)},
       "dwFreq = 440000"},
      {"an amplitude edit sends the other controls' settings",
       setDistinctFrequencies,
       [](TfmMain& w) {
         // The key changes the amplitude, yet the expected report is the same as for the phase
         // edit above: it depends on the enabled boxes, waveforms and frequencies alone.
         QTest::mouseClick(w.seAmplitude2->lineEdit(), Qt::LeftButton);
         QTest::keyClick(w.seAmplitude2->lineEdit(), Qt::Key_PageDown);
       },
       {expectedReport(gen1Apart, gen2Apart)},
       "dwFreq = 440000"},
      // 3 000 000 000 mHz does not fit a signed 32-bit number; the text must not turn negative.
      {"generator 2 at 3000000 Hz shows an unsigned dwFreq",
       {},
       [](TfmMain& w) { typeOver(w.seFreq2, "3000000"); },
       {withGen2(3.0), withGen2(30.0), withGen2(300.0), withGen2(3000.0), withGen2(30000.0),
        withGen2(300000.0), withGen2(3000000.0)},
       "dwFreq = 3000000000"},
      {"the largest frequency the report carries",
       [](TfmMain& w) { w.seFreq2->setFloatValue(4294967.2); },
       [](TfmMain& w) {
         // The digits are appended to 4294967.2, giving 4294967.29 and then 4294967.295, which is
         // 4294967295 mHz, the highest unsigned 32-bit value. Without End they could land
         // elsewhere in the number.
         QTest::mouseClick(w.seFreq2->lineEdit(), Qt::LeftButton);
         QTest::keyClick(w.seFreq2->lineEdit(), Qt::Key_End);
         QTest::keyClicks(w.seFreq2->lineEdit(), "95");
       },
       {withGen2(4294967.29), withGen2(4294967.295)},
       "dwFreq = 4294967295"},
  };

  for (const ChangeCase& row : cases) {
    SCOPED_TRACE(row.name);
    // Created before the window, so it is already in place while the window starts.
    const ModalDialogCatcher dialogs;
    LinkedWindow rig;
    const DeviceId generator = rig.plugBeforeStart(generatorProfile());
    TfmMain& window = rig.start();
    // Without a bound generator no report could arrive, and the row that expects none would pass
    // for the wrong reason.
    ASSERT_TRUE(rig.isBound(generator));
    if (row.before) {
      row.before(window);
    }
    // Counted after the row's preparation, whose own reports, such as the one from choosing the
    // triangle, must not be compared.
    const std::size_t writesBefore = rig.writesTo(generator).size();
    const QString statusBefore = window.sbMain->panelText(1);

    row.change(window);

    const auto writes = rig.writesTo(generator);
    // Compares only the reports added since writesBefore, as hex text so that a failure shows the
    // bytes. Both a missing and a surplus report fail.
    EXPECT_EQ(hexReports(std::vector<Report>(writes.begin() + writesBefore, writes.end())),
              hexReports(row.sent));
    EXPECT_EQ(window.sbMain->panelText(1), row.sent.empty() ? statusBefore : row.status);
    EXPECT_EQ(window.sbMain->panelText(0), "");
    EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join(" | ").toStdString();
  }
}

// Records, at each refresh of the control states, how many reports the generator had received
// and whether generator 1's controls were enabled.
class RefreshRecordingWindow : public TfmMain {
 public:
  // The factory gives the window a WatchedCore, which the hook below relies on. The hook is set
  // after the base constructor, so a refresh made inside that constructor is not recorded.
  RefreshRecordingWindow(std::unique_ptr<hid::HidBackend> backend,
                         std::unique_ptr<hid::DeviceChangeSource> changes)
      : TfmMain(std::move(backend), std::move(changes), nullptr, WatchedCore::factory()) {
    WatchedCore::of(*this).afterUpdateControlStates = [this] { recordRefresh(); };
  }

  struct Refresh {
    std::size_t writesSoFar;
    // True only when all six take input; one disabled control is enough to make it false.
    bool sixControlsEnabled;
    bool operator==(const Refresh&) const = default;
  };
  // Empty until the test sets it, and recordRefresh does nothing while it is, which keeps the
  // start-up refreshes out of the list.
  std::function<std::size_t()> countWrites;
  std::vector<Refresh> refreshes;

  void recordRefresh() {
    if (countWrites) {
      const bool enabled = rbWfSinus1->isEnabled() && rbWfTriangle1->isEnabled() &&
                           rbWfSquare1->isEnabled() && seFreq1->isEnabled() &&
                           sePhase1->isEnabled() && seAmplitude1->isEnabled();
      // The count is read during the refresh itself, so a report sent afterwards is not in it.
      // That is what reveals the order of the two.
      refreshes.push_back({countWrites(), enabled});
    }
  }
};

TEST(ChangeFlow, TurningAGeneratorOffDisablesItsControlsBeforeTheReportGoes) {
  LinkedWindow rig;
  const DeviceId generator = rig.plugBeforeStart(generatorProfile());
  auto& window = rig.start<RefreshRecordingWindow>();
  ASSERT_TRUE(rig.isBound(generator));
  // Set only once the generator is bound, so the first entry recorded belongs to the first click.
  window.countWrites = [&] { return rig.writesTo(generator).size(); };

  QTest::mouseClick(window.cbGenEnabled1, Qt::LeftButton);
  EXPECT_EQ(window.refreshes, (std::vector<RefreshRecordingWindow::Refresh>{{0, false}}));
  EXPECT_TRUE(window.cbGenEnabled1->isEnabled()) << "the box stays usable to turn it back on";

  // The second entry is {1, true}: the first click's report has arrived, the second's has not, and
  // the controls are already enabled again.
  QTest::mouseClick(window.cbGenEnabled1, Qt::LeftButton);
  EXPECT_EQ(window.refreshes,
            (std::vector<RefreshRecordingWindow::Refresh>{{0, false}, {1, true}}));
  const auto writes = rig.writesTo(generator);
  // The indexing below needs both reports, so a wrong count ends the test here.
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[0][Gen1BlockStart], StoppedByte);
  EXPECT_EQ(writes[1][Gen1BlockStart], RunningByte);
}

namespace {

// The last character typed takes the value out of range, so sentBeforeTheError has one entry fewer
// than typed has characters.
struct RangeCase {
  const char* name;
  // A pointer to member, because the rows are built before any window exists; each run applies it
  // to its own window.
  FloatSpinEdit* TfmMain::*field;
  QString typed;
  // Must name the generator that field belongs to, as it selects the expected report.
  int gen;
  std::vector<double> sentBeforeTheError;  // the frequencies that the typed prefixes send
};

}  // namespace

TEST(ChangeFlow, AFrequencyTheReportCannotCarryIsShownAndNotSent) {
  const LocaleGuard locale(EnglishUs);
  // 5000000 Hz is 5000000000 mHz, above the limit of 4294967295, while the prefix 500000 still
  // fits and is sent.
  const std::vector<RangeCase> cases = {
      // "-" alone reads as 0.0.
      {"a negative frequency", &TfmMain::seFreq1, "-5", 1, {0.0}},
      {"5000000 Hz on generator 1",
       &TfmMain::seFreq1,
       "5000000",
       1,
       {5.0, 50.0, 500.0, 5000.0, 50000.0, 500000.0}},
      {"5000000 Hz on generator 2",
       &TfmMain::seFreq2,
       "5000000",
       2,
       {5.0, 50.0, 500.0, 5000.0, 50000.0, 500000.0}},
  };

  for (const RangeCase& row : cases) {
    SCOPED_TRACE(row.name);
    const ModalDialogCatcher dialogs;
    LinkedWindow rig;
    const DeviceId generator = rig.plugBeforeStart(generatorProfile());
    TfmMain& window = rig.start();
    ASSERT_TRUE(rig.isBound(generator));
    FloatSpinEdit* field = window.*(row.field);
    const auto reportAt = [&](double freqHz) {
      return row.gen == 1 ? withGen1(freqHz) : withGen2(freqHz);
    };
    std::vector<Report> sent;
    for (const double freqHz : row.sentBeforeTheError) {
      sent.push_back(reportAt(freqHz));
    }

    typeOver(field, row.typed);

    // Compares every write since the start, so this also requires that starting the window sends
    // nothing.
    EXPECT_EQ(hexReports(rig.writesTo(generator)), hexReports(sent));
    EXPECT_EQ(window.sbMain->panelText(1), RangeErrorText);
    EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join(" | ").toStdString();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // The last report built stays whole.
    EXPECT_EQ(
        hexBytes(Report(window.core().HidOutReport.begin(), window.core().HidOutReport.end())),
        hexBytes(sent.back()));

    // The next change that the report can carry goes out again.
    QTest::keyClick(field->lineEdit(), Qt::Key_Backspace);
    // Backspace brings back the previous prefix, 500000 or the lone minus sign, so the last good
    // report is expected a second time.
    sent.push_back(sent.back());
    EXPECT_EQ(hexReports(rig.writesTo(generator)), hexReports(sent));
    EXPECT_NE(window.sbMain->panelText(1), RangeErrorText);
  }
}

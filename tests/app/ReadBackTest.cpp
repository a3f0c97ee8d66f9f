// ApplyGenStateToControls: the generators' reported waveform and frequency shown in the
// controls, with no change event reaching the handler.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <array>
#include <cstdint>
#include <vector>

#include "app/FloatSpinEdit.h"
#include "app/PanelStatusBar.h"
#include "protocol/GenState.h"
#include "tests/app/LocaleGuard.h"
#include "tests/app/ObservedWindow.h"
#include "tests/app/QtPrinters.h"
#include "tests/app/UserActions.h"

namespace {

constexpr std::uint16_t NoWaveformWord = 0x1234;
const QString EarlierStatusText = QStringLiteral("dwFreq = 1000000");

enum class Wave { Sine, Triangle, Square };

std::array<QRadioButton*, 3> waveformButtons(const TfmMain& w, int gen) {
  if (gen == 1) {
    return {w.rbWfSinus1, w.rbWfTriangle1, w.rbWfSquare1};
  }
  return {w.rbWfSinus2, w.rbWfTriangle2, w.rbWfSquare2};
}

struct ReadBackCase {
  const char* name;
  const QLocale& locale;
  int gen;
  Wave checkedBefore;
  std::uint16_t ctrlWord;
  std::uint32_t dwFreq;
  Wave checkedAfter;
  QString shownFrequency;
};

}  // namespace

TEST(ReadBack, ShowsTheReportedWaveformAndFrequencyWithoutRunningTheHandler) {
  const std::vector<ReadBackCase> cases = {
      {"triangle at 1 234 567 mHz", EnglishUs, 1, Wave::Sine, cwTriangle, 1234567, Wave::Triangle,
       "1234.6"},
      {"the same in French", FrenchFrance, 1, Wave::Sine, cwTriangle, 1234567, Wave::Triangle,
       "1234,6"},
      {"square on generator 2", EnglishUs, 2, Wave::Sine, cwSquare, 440000, Wave::Square, "440.0"},
      {"sine after triangle", EnglishUs, 2, Wave::Triangle, cwSine, 50, Wave::Sine, "0.1"},
      {"a word that names no waveform keeps the buttons", EnglishUs, 1, Wave::Triangle,
       NoWaveformWord, 250000, Wave::Triangle, "250.0"},
      {"an empty report keeps the buttons and shows 0.0", EnglishUs, 2, Wave::Square, 0, 0,
       Wave::Square, "0.0"},
      {"the text already shown stays", EnglishUs, 1, Wave::Sine, cwSine, 1000040, Wave::Sine,
       "1000.0"},
      {"the largest frequency", EnglishUs, 2, Wave::Sine, cwSine, 4294967295u, Wave::Sine,
       "4294967.3"},
  };

  for (const ReadBackCase& row : cases) {
    SCOPED_TRACE(row.name);
    const LocaleGuard locale(row.locale);
    auto window = makeDetectedWindow();
    ASSERT_NE(window, nullptr);
    const auto buttons = waveformButtons(*window, row.gen);
    QTest::mouseClick(buttons[static_cast<int>(row.checkedBefore)], Qt::LeftButton);
    window->sbMain->setPanelText(1, EarlierStatusText);
    const int otherGen = 3 - row.gen;
    FloatSpinEdit* otherField = otherGen == 1 ? window->seFreq1 : window->seFreq2;
    const QString otherText = otherField->text();
    window->calls.clear();

    window->core().GenState[row.gen].CtrlWord = row.ctrlWord;
    window->core().GenState[row.gen].dwFreq = row.dwFreq;
    window->core().GenState[row.gen].FreqHz = row.dwFreq / 1000.0;
    window->ApplyGenStateToControls();

    for (int wave = 0; wave < 3; ++wave) {
      EXPECT_EQ(buttons[wave]->isChecked(), wave == static_cast<int>(row.checkedAfter))
          << buttons[wave];
    }
    FloatSpinEdit* field = row.gen == 1 ? window->seFreq1 : window->seFreq2;
    EXPECT_EQ(field->text(), row.shownFrequency);
    EXPECT_TRUE(window->calls.empty());
    EXPECT_EQ(window->sbMain->panelText(1), EarlierStatusText);
    // The other generator shows its own start-up state again, which is what it already showed.
    EXPECT_EQ(otherField->text(), otherText);
    EXPECT_TRUE(waveformButtons(*window, otherGen)[0]->isChecked());
  }
}

TEST(ReadBack, LeavesBoxesPhaseAmplitudeAndEnabledStatesAlone) {
  const LocaleGuard locale(EnglishUs);
  auto window = makeDetectedWindow();
  ASSERT_NE(window, nullptr);
  QTest::mouseClick(window->cbGenEnabled2, Qt::LeftButton);
  window->UpdateControlStates();
  ASSERT_FALSE(window->seFreq2->isEnabled());
  window->calls.clear();

  window->core().GenState[1].Enabled = false;
  window->core().GenState[2].CtrlWord = cwSquare;
  window->core().GenState[2].FreqHz = 12.5;
  window->ApplyGenStateToControls();

  EXPECT_TRUE(window->cbGenEnabled1->isChecked());
  EXPECT_FALSE(window->cbGenEnabled2->isChecked());
  EXPECT_TRUE(window->seFreq1->isEnabled());
  EXPECT_FALSE(window->seFreq2->isEnabled());
  EXPECT_FALSE(window->rbWfSquare2->isEnabled());
  EXPECT_TRUE(window->rbWfSquare2->isChecked());
  EXPECT_EQ(window->seFreq2->text(), "12.5");
  EXPECT_EQ(window->sePhase1->text(), "0.0");
  EXPECT_EQ(window->sePhase2->text(), "180.0");
  EXPECT_EQ(window->seAmplitude1->text(), "-12.0");
  EXPECT_TRUE(window->calls.empty());
}

TEST(ReadBack, ReplacesTextTheUserIsTypingAndRunsNoHandler) {
  const LocaleGuard locale(EnglishUs);
  auto window = makeDetectedWindow();
  ASSERT_NE(window, nullptr);
  QTest::mouseClick(window->seFreq1->lineEdit(), Qt::LeftButton);
  QTest::keyClick(window->seFreq1->lineEdit(), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(window->seFreq1->lineEdit(), QStringLiteral("12"));
  ASSERT_EQ(window->calls.size(), 2u);
  window->calls.clear();

  window->core().GenState[1].FreqHz = 1234.567;
  window->ApplyGenStateToControls();

  EXPECT_EQ(window->seFreq1->text(), "1234.6");
  EXPECT_TRUE(window->seFreq1->lineEdit()->hasFocus());
  EXPECT_TRUE(window->calls.empty());
}

TEST(ReadBack, EveryGeneratorControlRunsTheHandlerOnceOnTheNextUserChange) {
  const LocaleGuard locale(EnglishUs);
  constexpr std::size_t GeneratorControlCount = 14;
  const auto controls = [](const TfmMain& w) {
    return std::array<QWidget*, GeneratorControlCount>{
        w.cbGenEnabled1, w.rbWfSinus1,   w.rbWfTriangle1, w.rbWfSquare1, w.seFreq1,
        w.sePhase1,      w.seAmplitude1, w.cbGenEnabled2, w.rbWfSinus2,  w.rbWfTriangle2,
        w.rbWfSquare2,   w.seFreq2,      w.sePhase2,      w.seAmplitude2};
  };

  for (std::size_t i = 0; i < GeneratorControlCount; ++i) {
    auto window = makeDetectedWindow();
    ASSERT_NE(window, nullptr);
    QWidget* control = controls(*window)[i];
    SCOPED_TRACE(control->objectName().toStdString());
    // Twice: re-attaching must not bind the handler a second time.
    window->core().GenState[1].CtrlWord = cwTriangle;
    window->ApplyGenStateToControls();
    window->ApplyGenStateToControls();
    prepareToChange(control);
    window->calls.clear();

    changeByUser(control);

    EXPECT_EQ(window->calls, (std::vector<HandlerCall>{{"seFreq1Change", control}}));
  }
}

TEST(ReadBack, AReportOfTheValueShownBeforeTheUserTypedShowsItAgain) {
  const LocaleGuard locale(EnglishUs);
  auto window = makeDetectedWindow();
  ASSERT_NE(window, nullptr);
  window->core().GenState[1].FreqHz = 1234.5;
  window->ApplyGenStateToControls();
  ASSERT_EQ(window->seFreq1->text(), "1234.5");
  QTest::mouseClick(window->seFreq1->lineEdit(), Qt::LeftButton);
  QTest::keyClick(window->seFreq1->lineEdit(), Qt::Key_End);
  QTest::keyClick(window->seFreq1->lineEdit(), Qt::Key_Backspace);
  ASSERT_EQ(window->seFreq1->text(), "1234.");
  window->calls.clear();

  window->ApplyGenStateToControls();

  EXPECT_EQ(window->seFreq1->text(), "1234.5");
  EXPECT_DOUBLE_EQ(window->seFreq1->FloatValue(), 1234.5);
  EXPECT_TRUE(window->calls.empty());
}

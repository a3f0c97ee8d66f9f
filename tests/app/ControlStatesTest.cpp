// UpdateControlStates: the detection label and which generator controls take input.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <vector>

#include "app/Colors.h"
#include "app/DoubleClickLabel.h"
#include "app/FloatSpinEdit.h"
#include "app/PanelStatusBar.h"
#include "protocol/GenState.h"
#include "tests/app/LocaleGuard.h"
#include "tests/app/ObservedWindow.h"
#include "tests/app/QtPrinters.h"
#include "tests/app/UserActions.h"

namespace {

std::vector<QWidget*> sixControlsOf1(const TfmMain& w) {
  return {w.rbWfSinus1, w.rbWfTriangle1, w.rbWfSquare1, w.seFreq1, w.sePhase1, w.seAmplitude1};
}

std::vector<QWidget*> sixControlsOf2(const TfmMain& w) {
  return {w.rbWfSinus2, w.rbWfTriangle2, w.rbWfSquare2, w.seFreq2, w.sePhase2, w.seAmplitude2};
}

struct StateCase {
  const char* name;
  bool detected;
  bool box1Checked;
  bool box2Checked;
};

}  // namespace

TEST(ControlStates, FollowTheDetectionFlagAndEachGeneratorsBox) {
  const LocaleGuard locale(EnglishUs);
  const std::vector<StateCase> cases = {
      {"not detected, both boxes checked", false, true, true},
      {"not detected, box 1 unchecked", false, false, true},
      {"not detected, box 2 unchecked", false, true, false},
      {"not detected, both boxes unchecked", false, false, false},
      {"detected, both boxes checked", true, true, true},
      {"detected, box 1 unchecked", true, false, true},
      {"detected, box 2 unchecked", true, true, false},
      {"detected, both boxes unchecked", true, false, false},
  };

  for (const StateCase& row : cases) {
    SCOPED_TRACE(row.name);
    ObservedWindow window;
    ASSERT_TRUE(showAndActivate(&window));
    window.cbGenEnabled1->setChecked(row.box1Checked);
    window.cbGenEnabled2->setChecked(row.box2Checked);
    window.link().forceDetected(row.detected);
    window.calls.clear();
    // Setting the boxes above ran the change handler, which wrote its frequency text.
    const QString statusBefore = window.sbMain->panelText(1);

    window.UpdateControlStates();

    EXPECT_EQ(window.lblDeviceState->palette().color(QPalette::Window),
              row.detected ? clLime : clRed);
    EXPECT_EQ(window.lblDeviceState->text(), row.detected ? "Générateur audio Tivolan détecté"
                                                          : "Générateur audio Tivolan non détecté");
    // The boxes stay usable while a generator is detected, so it can be turned back on.
    EXPECT_EQ(window.cbGenEnabled1->isEnabled(), row.detected);
    EXPECT_EQ(window.cbGenEnabled2->isEnabled(), row.detected);
    for (const QWidget* control : sixControlsOf1(window)) {
      EXPECT_EQ(control->isEnabled(), row.detected && row.box1Checked) << control;
    }
    for (const QWidget* control : sixControlsOf2(window)) {
      EXPECT_EQ(control->isEnabled(), row.detected && row.box2Checked) << control;
    }
    // Nothing else changes.
    EXPECT_EQ(window.cbGenEnabled1->isChecked(), row.box1Checked);
    EXPECT_EQ(window.cbGenEnabled2->isChecked(), row.box2Checked);
    EXPECT_TRUE(window.rbWfSinus1->isChecked());
    EXPECT_TRUE(window.rbWfSinus2->isChecked());
    EXPECT_EQ(window.seFreq1->text(), "1000.0");
    EXPECT_EQ(window.sePhase2->text(), "180.0");
    EXPECT_EQ(window.sbMain->panelText(1), statusBefore);
    EXPECT_TRUE(window.calls.empty());
  }
}

TEST(ControlStates, AGeneratorTurnedOffStaysOffWhenDetectedAgain) {
  auto window = makeDetectedWindow();
  ASSERT_NE(window, nullptr);
  QTest::mouseClick(window->cbGenEnabled1, Qt::LeftButton);
  ASSERT_FALSE(window->cbGenEnabled1->isChecked());

  window->link().forceDetected(false);
  window->UpdateControlStates();
  EXPECT_FALSE(window->cbGenEnabled1->isEnabled());
  EXPECT_FALSE(window->cbGenEnabled1->isChecked());

  window->link().forceDetected(true);
  window->UpdateControlStates();
  EXPECT_TRUE(window->cbGenEnabled1->isEnabled());
  EXPECT_FALSE(window->cbGenEnabled1->isChecked());
  for (const QWidget* control : sixControlsOf1(*window)) {
    EXPECT_FALSE(control->isEnabled()) << control;
  }
  for (const QWidget* control : sixControlsOf2(*window)) {
    EXPECT_TRUE(control->isEnabled()) << control;
  }
}

TEST(ControlStates, DisablingTheFocusedFieldReformatsItAndRunsTheChangeHandler) {
  const LocaleGuard locale(EnglishUs);
  auto window = makeDetectedWindow();
  ASSERT_NE(window, nullptr);
  QTest::mouseClick(window->seFreq1->lineEdit(), Qt::LeftButton);
  QTest::keyClick(window->seFreq1->lineEdit(), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(window->seFreq1->lineEdit(), Qt::Key_5);
  ASSERT_EQ(window->seFreq1->text(), "5");
  window->calls.clear();

  window->link().forceDetected(false);
  window->UpdateControlStates();

  EXPECT_FALSE(window->seFreq1->isEnabled());
  EXPECT_EQ(window->seFreq1->text(), "5.0");
  EXPECT_EQ(window->calls, (std::vector<HandlerCall>{{"seFreq1Change", window->seFreq1}}));
}

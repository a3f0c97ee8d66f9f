// What a screen reader learns of the real window through Qt's accessibility layer: every control
// says what it is and for which generator, with its role, state and value, and changes are
// announced.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>
// The platform's accessibility switch, which a screen reader's presence turns on.
#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include "app/DeviceStateTexts.h"
#include "app/DoubleClickLabel.h"
#include "app/FloatSpinEdit.h"
#include "app/PanelStatusBar.h"
#include "app/frmMain.h"
#include "device/hid/sim/SimulatedBackend.h"
#include "protocol/GenState.h"
#include "tests/app/LocaleGuard.h"
#include "tests/app/QtPrinters.h"
#include "tests/app/UserActions.h"

namespace {

// Qt caches the interface and owns it, so callers keep the plain pointer and do not delete it. It
// reads the widget live: the same pointer gives the new text after a change.
QAccessibleInterface* accessibleOf(QObject* object) {
  return QAccessible::queryAccessibleInterface(object);
}

// The events the accessibility layer sends while it is alive: object and type.
struct AnnouncedEvent {
  // Becomes null when the widget is destroyed, so an old event cannot match a new widget at the
  // same address.
  QPointer<QObject> object;
  QAccessible::Event type;
};

// The update handler is a plain function without a context, so it reaches the running test's
// events_ through this. Null between tests.
std::vector<AnnouncedEvent>* announced = nullptr;

// Null where the platform plugin has no accessibility support, which SetUp checks first.
QPlatformAccessibility* platformAccessibility() {
  return QGuiApplicationPrivate::platformIntegration()->accessibility();
}

// Copies what the tests need, since the event belongs to its sender. Nothing is passed on to the
// handler that was installed before.
void recordEvent(QAccessibleEvent* event) {
  if (announced != nullptr) {
    announced->push_back({event->object(), event->type()});
  }
}

// Turns the accessibility layer on, as a screen reader's presence does, and records what it
// announces; puts everything back afterwards.
class AccessibilityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(platformAccessibility(), nullptr);
    // The list and the handler are in place before the layer is switched on, so events sent by the
    // switch itself are recorded too.
    announced = &events_;
    previousHandler_ = QAccessible::installUpdateHandler(recordEvent);
    platformAccessibility()->setActive(true);
  }
  void TearDown() override {
    // The layer goes off before the old handler returns, and the pointer is cleared last: events_
    // dies with the fixture, and a late event must not be written to it.
    platformAccessibility()->setActive(false);
    QAccessible::installUpdateHandler(previousHandler_);
    announced = nullptr;
  }

  // One event of one of the types is enough; order and number do not count. Tests clear events_
  // just before the step they watch, or an event from showing the window could satisfy the check.
  bool wasAnnounced(QObject* object, std::initializer_list<QAccessible::Event> types) const {
    return std::any_of(events_.cbegin(), events_.cend(), [&](const AnnouncedEvent& event) {
      return event.object == object &&
             std::find(types.begin(), types.end(), event.type) != types.end();
    });
  }

  std::vector<AnnouncedEvent> events_;

 private:
  QAccessible::UpdateHandler previousHandler_ = nullptr;
};

// One control and what it must say in a window that has just been opened.
struct ControlCase {
  std::string name;
  // A function rather than a pointer, because the table is built without a window and is applied
  // to a new one each time.
  std::function<QWidget*(TfmMain&)> control;  // what takes the focus for it
  QString accessibleName;
  QAccessible::Role role;
  QString value;  // for the fields: their text
  bool checked;   // for the boxes and buttons
};

// Seven controls for each of two generators, 14 rows. The values are those the window starts with:
// box checked, sine chosen, 1000.0 Hz, -12.0 dBu.
std::vector<ControlCase> controlCases() {
  std::vector<ControlCase> cases;
  for (int g : {1, 2}) {
    const QString generator = QStringLiteral("Générateur %1").arg(g);
    // Takes the same field of both generators as member pointers and picks one by g. The result is
    // the inner line edit, since that has the focus and not the FloatSpinEdit around it. Captures
    // are by value: the functions outlive this loop.
    const auto field = [g](FloatSpinEdit* TfmMain::*one, FloatSpinEdit* TfmMain::*two) {
      return
          [g, one, two](TfmMain& w) -> QWidget* { return (g == 1 ? w.*one : w.*two)->lineEdit(); };
    };
    const auto box = [g](TfmMain& w) -> QWidget* {
      return g == 1 ? w.cbGenEnabled1 : w.cbGenEnabled2;
    };
    const auto button = [g](QRadioButton* TfmMain::*one, QRadioButton* TfmMain::*two) {
      return [g, one, two](TfmMain& w) -> QWidget* { return g == 1 ? w.*one : w.*two; };
    };
    const std::string tag = " " + std::to_string(g);
    cases.push_back(
        {"box" + tag, box, "Générateur actif, " + generator, QAccessible::CheckBox, {}, true});
    cases.push_back({"sine" + tag,
                     button(&TfmMain::rbWfSinus1, &TfmMain::rbWfSinus2),
                     "Sinus, " + generator,
                     QAccessible::RadioButton,
                     {},
                     true});
    cases.push_back({"triangle" + tag,
                     button(&TfmMain::rbWfTriangle1, &TfmMain::rbWfTriangle2),
                     "Triangle, " + generator,
                     QAccessible::RadioButton,
                     {},
                     false});
    cases.push_back({"square" + tag,
                     button(&TfmMain::rbWfSquare1, &TfmMain::rbWfSquare2),
                     "Carré, " + generator,
                     QAccessible::RadioButton,
                     {},
                     false});
    cases.push_back({"frequency" + tag, field(&TfmMain::seFreq1, &TfmMain::seFreq2),
                     "Fréquence (Hz), " + generator, QAccessible::SpinBox, "1000.0", false});
    // The one value that differs between the generators: 0.0 for the first, 180.0 for the second.
    cases.push_back({"phase" + tag, field(&TfmMain::sePhase1, &TfmMain::sePhase2),
                     "Phase (degrés), " + generator, QAccessible::SpinBox, g == 1 ? "0.0" : "180.0",
                     false});
    cases.push_back({"amplitude" + tag, field(&TfmMain::seAmplitude1, &TfmMain::seAmplitude2),
                     "Amplitude (dBu), " + generator, QAccessible::SpinBox, "-12.0", false});
  }
  return cases;
}

}  // namespace

// Goes through the table twice, with a new window each time. Between the two passes only the
// disabled state may differ: name, role, value and checked state must also be readable while no
// generator is detected. The names stay French under the US locale, while the values are expected
// with a decimal point.
TEST_F(AccessibilityTest, EveryControlSaysWhatItIsAndForWhichGenerator) {
  const LocaleGuard locale(EnglishUs);
  for (const bool detected : {false, true}) {
    TfmMain window(std::make_unique<hid::SimulatedBackend>(), nullptr);
    ASSERT_TRUE(showAndActivate(&window));
    // Stands in for a real detection. UpdateControlStates follows wherever a test forces it, to
    // bring the controls in line with the link before they are read.
    window.link().forceDetected(detected);
    window.UpdateControlStates();
    for (const ControlCase& row : controlCases()) {
      SCOPED_TRACE(row.name + (detected ? ", detected" : ", not detected"));
      QAccessibleInterface* control = accessibleOf(row.control(window));
      ASSERT_NE(control, nullptr);
      EXPECT_EQ(control->text(QAccessible::Name), row.accessibleName);
      EXPECT_EQ(control->role(), row.role);
      EXPECT_EQ(control->state().disabled, !detected);
      // Expected of disabled controls too: focusable tells the kind of control, not whether it can
      // take the focus now.
      EXPECT_TRUE(control->state().focusable);
      if (row.role == QAccessible::SpinBox) {
        EXPECT_EQ(control->text(QAccessible::Value), row.value);
      } else {
        // checked is a one-bit field of a wider integer; the cast compares bool with bool.
        EXPECT_EQ(bool(control->state().checked), row.checked);
      }
    }
  }
}

// Takes one field of each generator as a sample, and reads the names without forcing a detection.
TEST_F(AccessibilityTest, FieldCaptionsLabelTheirEditsAndSpinButtonsAreNamed) {
  TfmMain window(std::make_unique<hid::SimulatedBackend>(), nullptr);
  ASSERT_TRUE(showAndActivate(&window));
  for (FloatSpinEdit* field : {window.seFreq1, window.sePhase2}) {
    SCOPED_TRACE(field->objectName().toStdString());
    QAccessibleInterface* caption = accessibleOf(field->captionLabel());
    ASSERT_NE(caption, nullptr);
    // The caption must lead to exactly one object, the inner line edit, so that the label belongs
    // to what has the focus.
    const auto labelled = caption->relations(QAccessible::Labelled);
    ASSERT_EQ(labelled.size(), 1);
    EXPECT_EQ(labelled.front().first->object(), field->lineEdit());

    const QString name = accessibleOf(field->lineEdit())->text(QAccessible::Name);
    // Built on the field's own name, so the button above the first frequency says "Augmenter,
    // Fréquence (Hz), Générateur 1" and cannot be taken for another field's.
    EXPECT_EQ(accessibleOf(field->upButton())->text(QAccessible::Name), "Augmenter, " + name);
    EXPECT_EQ(accessibleOf(field->downButton())->text(QAccessible::Name), "Diminuer, " + name);
  }
  EXPECT_EQ(accessibleOf(window.Panel2)->text(QAccessible::Name), QStringLiteral("Générateur 1"));
  EXPECT_EQ(accessibleOf(window.Panel3)->text(QAccessible::Name), QStringLiteral("Générateur 2"));
}

TEST_F(AccessibilityTest, TheDetectionLabelAndTheStatusBarExposeTheirTextAndAnnounceItsChanges) {
  const LocaleGuard locale(EnglishUs);
  TfmMain window(std::make_unique<hid::SimulatedBackend>(), nullptr);
  ASSERT_TRUE(showAndActivate(&window));
  QAccessibleInterface* label = accessibleOf(window.lblDeviceState);
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->role(), QAccessible::StaticText);
  EXPECT_EQ(label->text(QAccessible::Name), DeviceNotDetectedText);

  // Opening the window announces things as well; from here on only the detection counts.
  events_.clear();
  window.link().forceDetected(true);
  window.UpdateControlStates();
  EXPECT_EQ(label->text(QAccessible::Name), DeviceDetectedText);
  EXPECT_TRUE(wasAnnounced(window.lblDeviceState, {QAccessible::NameChanged}));
  // The controls it enabled announce their new state.
  EXPECT_TRUE(wasAnnounced(window.seFreq1->lineEdit(), {QAccessible::StateChanged}));

  QAccessibleInterface* statusBar = accessibleOf(window.sbMain);
  ASSERT_NE(statusBar, nullptr);
  EXPECT_EQ(statusBar->role(), QAccessible::StatusBar);
  // A change of a control writes the frequency sent into the status bar.
  events_.clear();
  // Acts as the user would, because the status bar is filled when a control's change is sent, not
  // when the window opens.
  changeByUser(window.seFreq1);
  QLabel* panel = window.sbMain->panel(1);
  // With an empty panel the comparison of name and text below could hold without showing anything.
  ASSERT_FALSE(panel->text().isEmpty());
  EXPECT_EQ(accessibleOf(panel)->text(QAccessible::Name), panel->text());
  EXPECT_TRUE(wasAnnounced(panel, {QAccessible::NameChanged}));
}

// Follows one field through both ways its value can change, a key press and a read-back, then a
// waveform button through a read-back.
TEST_F(AccessibilityTest, AValueChangeIsAnnouncedWhetherTypedOrReportedByTheGenerator) {
  const LocaleGuard locale(EnglishUs);
  TfmMain window(std::make_unique<hid::SimulatedBackend>(), nullptr);
  ASSERT_TRUE(showAndActivate(&window));
  window.link().forceDetected(true);
  window.UpdateControlStates();
  QLineEdit* edit = window.seFreq1->lineEdit();
  QAccessibleInterface* field = accessibleOf(edit);

  // Typed: one key at the end of the text.
  events_.clear();
  edit->setFocus();
  // Puts the caret at the end and drops any selection; the key would otherwise replace selected
  // text instead of turning "1000.0" into "1000.05".
  edit->end(false);
  QTest::keyClick(edit, Qt::Key_5);
  EXPECT_EQ(field->text(QAccessible::Value), QStringLiteral("1000.05"));
  EXPECT_TRUE(wasAnnounced(
      edit, {QAccessible::TextInserted, QAccessible::TextUpdated, QAccessible::ValueChanged}));

  // Reported by the generator: the read-back writes the field.
  events_.clear();
  // Writes the state directly, as if read from the generator. Index 1 is the first generator, so
  // the value appears in seFreq1.
  window.core().GenState[1].FreqHz = 1234.5;
  window.ApplyGenStateToControls();
  EXPECT_EQ(field->text(QAccessible::Value), QStringLiteral("1234.5"));
  // Accepts TextRemoved as well, unlike the typed case: here the whole text is replaced, not
  // extended by one character.
  EXPECT_TRUE(wasAnnounced(edit, {QAccessible::TextInserted, QAccessible::TextUpdated,
                                  QAccessible::TextRemoved, QAccessible::ValueChanged}));

  // A waveform button checked by the read-back announces its new state.
  events_.clear();
  // The window starts on the sine, so this is a real change for the triangle button; a button
  // already checked would have nothing to announce.
  window.core().GenState[1].CtrlWord = cwTriangle;
  window.ApplyGenStateToControls();
  EXPECT_TRUE(wasAnnounced(window.rbWfTriangle1, {QAccessible::StateChanged}));
}

// A field is a spin button to a screen reader: a number with its range and step, and its text
// with caret and selection as the edit holds them.
TEST_F(AccessibilityTest, EveryFieldIsASpinButtonWithItsValueRangeAndStep) {
  const LocaleGuard locale(EnglishUs);
  TfmMain window(std::make_unique<hid::SimulatedBackend>(), nullptr);
  ASSERT_TRUE(showAndActivate(&window));
  window.link().forceDetected(true);
  window.UpdateControlStates();
  // The expected number and limits. The step has no column, as it is compared with the field's own
  // increment().
  struct Row {
    const char* name;
    FloatSpinEdit* field;
    double value, minimum, maximum;
  };
  // One field of each kind, with limits that differ: the amplitude has a negative minimum, and the
  // phase stops at 359.9, short of a full turn.
  const std::vector<Row> rows = {
      {"frequency 1", window.seFreq1, 1000.0, 0.1, 999999.9},
      {"phase 2", window.sePhase2, 180.0, 0.0, 359.9},
      {"amplitude 1", window.seAmplitude1, -12.0, -60.0, 12.0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    QAccessibleInterface* field = accessibleOf(row.field->lineEdit());
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->role(), QAccessible::SpinBox);
    EXPECT_TRUE(field->state().editable);
    // The number, the text and the editing are separate interfaces of one object, and each is null
    // when the object does not offer it; hence the checks before use.
    QAccessibleValueInterface* value = field->valueInterface();
    ASSERT_NE(value, nullptr);
    EXPECT_DOUBLE_EQ(value->currentValue().toDouble(), row.value);
    EXPECT_DOUBLE_EQ(value->minimumValue().toDouble(), row.minimum);
    EXPECT_DOUBLE_EQ(value->maximumValue().toDouble(), row.maximum);
    EXPECT_DOUBLE_EQ(value->minimumStepSize().toDouble(), row.field->increment());
    QAccessibleTextInterface* text = field->textInterface();
    ASSERT_NE(text, nullptr);
    const QString shown = row.field->text();
    // The text interface must give the text as displayed, not the number formatted anew.
    EXPECT_EQ(text->characterCount(), shown.size());
    EXPECT_EQ(text->text(0, text->characterCount()), shown);
    EXPECT_NE(field->editableTextInterface(), nullptr);
  }

  // A screen reader that sets the value writes the field, as typing would.
  QAccessibleInterface* frequency = accessibleOf(window.seFreq1->lineEdit());
  // The number goes through the field's own formatting, so 440 appears as "440.0", with its one
  // decimal.
  frequency->valueInterface()->setCurrentValue(440.0);
  EXPECT_EQ(window.seFreq1->text(), QStringLiteral("440.0"));

  // Typed text, caret and selection read back as the edit holds them.
  QLineEdit* edit = window.seFreq1->lineEdit();
  edit->setFocus();
  edit->end(false);
  QTest::keyClick(edit, Qt::Key_5);
  QAccessibleTextInterface* text = frequency->textInterface();
  EXPECT_EQ(text->text(0, text->characterCount()), QStringLiteral("440.05"));
  // "440.05" has six characters, and the caret stands after the last one.
  EXPECT_EQ(text->cursorPosition(), 6);
  // Shift+Left selects the last character, the typed 5: from offset 5 to 6, the end being
  // exclusive.
  QTest::keyClick(edit, Qt::Key_Left, Qt::ShiftModifier);
  ASSERT_EQ(text->selectionCount(), 1);
  // Starts at values no selection has, so offsets left unwritten fail the checks.
  int start = -1;
  int end = -1;
  text->selection(0, &start, &end);
  EXPECT_EQ(start, 5);
  EXPECT_EQ(end, 6);
  // A screen reader or magnifier needs a place on the screen for each character, so the rectangle
  // must have an area.
  EXPECT_FALSE(text->characterRect(0).isEmpty());
}

// The detection is forced first because a disabled field does not take the focus from a click.
TEST_F(AccessibilityTest, AFieldTakingTheFocusIsAnnouncedAsASpinButton) {
  TfmMain window(std::make_unique<hid::SimulatedBackend>(), nullptr);
  ASSERT_TRUE(showAndActivate(&window));
  window.link().forceDetected(true);
  window.UpdateControlStates();
  events_.clear();
  QTest::mouseClick(window.sePhase1->lineEdit(), Qt::LeftButton);
  // Checked before the announcement, so that a click that missed the field is not mistaken for a
  // missing event.
  ASSERT_TRUE(window.sePhase1->lineEdit()->hasFocus());
  EXPECT_TRUE(wasAnnounced(window.sePhase1->lineEdit(), {QAccessible::Focus}));
  EXPECT_EQ(accessibleOf(window.sePhase1->lineEdit())->role(), QAccessible::SpinBox);
}

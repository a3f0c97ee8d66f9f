// The window over a generator the user may not open: red label, disabled controls and the reason
// on the status line; once access comes, a double-click on the label or the system's change report
// takes it, and typing and input reports work as with any generator.
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <cerrno>
#include <string>

#include "app/Colors.h"
#include "app/DoubleClickLabel.h"
#include "app/PanelStatusBar.h"
#include "protocol/GenState.h"
#include "tests/app/ExpectedReport.h"
#include "tests/app/LinkedWindow.h"
#include "tests/app/LocaleGuard.h"
#include "tests/app/ModalDialogCatcher.h"
#include "tests/app/QtPrinters.h"

namespace {

struct Refusal {
  const char* name;
  hid::OpenFailure failure;
  QString lineEnd;
};

const Refusal Refusals[] = {
    {"EACCES",
     {true, EACCES, "Permission denied"},
     QStringLiteral(", accès refusé : installez la règle udev (voir README)")},
    {"EPERM",
     {true, EPERM, "Operation not permitted"},
     QStringLiteral(", accès refusé : installez la règle udev (voir README)")},
    {"EBUSY",
     {false, EBUSY, "Device or resource busy"},
     QStringLiteral(", ouverture impossible : Device or resource busy")},
    {"EIO",
     {false, EIO, "Input/output error"},
     QStringLiteral(", ouverture impossible : Input/output error")},
};

QString expectedLine(LinkedWindow& rig, DeviceId id, const Refusal& refusal) {
  return QStringLiteral("Générateur trouvé sur ") +
         QString::fromStdString(rig.devices().instanceIdOf(id)) + refusal.lineEnd;
}

void expectShowsDetected(const TfmMain& window, bool detected) {
  EXPECT_EQ(window.lblDeviceState->text(),
            detected ? QStringLiteral("Générateur audio Tivolan détecté")
                     : QStringLiteral("Générateur audio Tivolan non détecté"));
  EXPECT_EQ(window.lblDeviceState->palette().color(QPalette::Window), detected ? clLime : clRed);
  for (const QWidget* control : generatorControls(window)) {
    EXPECT_EQ(control->isEnabled(), detected) << control;
  }
}

SimulatedBackend::DeviceProfile refusedGenerator(const Refusal& refusal) {
  auto profile = generatorProfile();
  profile.openFailure = refusal.failure;
  return profile;
}

// Once taken: typing reaches it byte for byte and its input report reaches the window.
void expectWorks(LinkedWindow& rig, DeviceId generator) {
  TfmMain& window = rig.window();
  ASSERT_TRUE(rig.isBound(generator));
  expectShowsDetected(window, true);
  EXPECT_EQ(window.sbMain->panelText(1), QString()) << "the reason goes once it is taken";
  EXPECT_EQ(window.sbMain->panel(1)->toolTip(), QString());
  typeOver(window.seFreq1, QStringLiteral("5"));
  EXPECT_EQ(hexReports(rig.writesTo(generator)),
            hexReports({expectedReport({true, cwSine, 5.0}, {true, cwSine, 1000.0})}));
  rig.deliver(generator, expectedReport({true, cwTriangle, 5.0}, {true, cwSquare, 250.0}));
  EXPECT_TRUE(window.rbWfTriangle1->isChecked());
  EXPECT_TRUE(window.rbWfSquare2->isChecked());
  EXPECT_EQ(window.seFreq2->text(), QStringLiteral("250.0"));
}

}  // namespace

TEST(OpenFailureWindow, RefusedAtStartUpThenTakenByADoubleClickOnTheLabel) {
  const LocaleGuard locale(EnglishUs);
  const ModalDialogCatcher dialogs;
  for (const Refusal& refusal : Refusals) {
    SCOPED_TRACE(refusal.name);
    LinkedWindow rig;
    const DeviceId generator = rig.plugBeforeStart(refusedGenerator(refusal));
    TfmMain& window = rig.start();

    EXPECT_EQ(window.link().boundDevice(), nullptr);
    expectShowsDetected(window, false);
    EXPECT_EQ(window.sbMain->panelText(1), expectedLine(rig, generator, refusal));
    // Where the line is wider than the fixed window, what its ellipsis hides is in the tool tip.
    const QString line = expectedLine(rig, generator, refusal);
    const bool elided = window.sbMain->panel(1)->text() != line;
    EXPECT_EQ(window.sbMain->panel(1)->toolTip(), elided ? line : QString());
    // The user cannot reach the disabled fields; a click and keys change nothing and send nothing.
    typeOver(window.seFreq1, QStringLiteral("7"));
    EXPECT_EQ(rig.devices().writeAttempts(generator), 0u);
    EXPECT_EQ(rig.devices().openConnections(generator), 0u);

    rig.devices().setOpenFailure(generator, std::nullopt);
    QTest::mouseDClick(window.lblDeviceState, Qt::LeftButton);
    expectWorks(rig, generator);
  }
  EXPECT_TRUE(dialogs.texts().isEmpty());
}

TEST(OpenFailureWindow, RefusedOnPlugThenTakenAtTheSystemsChangeReport) {
  const LocaleGuard locale(EnglishUs);
  for (const Refusal& refusal : Refusals) {
    SCOPED_TRACE(refusal.name);
    LinkedWindow rig;
    TfmMain& window = rig.start();
    const DeviceId generator = rig.plug(refusedGenerator(refusal));

    expectShowsDetected(window, false);
    EXPECT_EQ(window.sbMain->panelText(1), expectedLine(rig, generator, refusal));

    // What the system reports after the rule is installed and udev triggered: a change, with the
    // same devices listed.
    rig.devices().setOpenFailure(generator, std::nullopt);
    window.link().rescan();
    expectWorks(rig, generator);
  }
}

// With a second generator that opens, that one is taken and the status line says nothing.
TEST(OpenFailureWindow, AGeneratorThatOpensIsTakenBesideOneThatDoesNot) {
  LinkedWindow rig;
  const DeviceId refused = rig.plugBeforeStart(refusedGenerator(Refusals[0]));
  const DeviceId opens = rig.plugBeforeStart(generatorProfile());
  TfmMain& window = rig.start();
  EXPECT_TRUE(rig.isBound(opens));
  expectShowsDetected(window, true);
  EXPECT_EQ(window.sbMain->panelText(1), QString());
  EXPECT_EQ(rig.devices().writeAttempts(refused), 0u);
}

// Devices plugged and unplugged while the window runs, reported by the system and rescanned on
// the window's event loop: the detection label, the enabled states and where changes go.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QTest>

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

// The label and the fourteen controls agree with `detected`.
void expectShowsDetected(const TfmMain& window, bool detected) {
  EXPECT_EQ(window.link().detected(), detected);
  EXPECT_EQ(window.lblDeviceState->text(),
            detected ? QStringLiteral("Générateur audio Tivolan détecté")
                     : QStringLiteral("Générateur audio Tivolan non détecté"));
  EXPECT_EQ(window.lblDeviceState->palette().color(QPalette::Window), detected ? clLime : clRed);
  for (const QWidget* control : generatorControls(window)) {
    EXPECT_EQ(control->isEnabled(), detected) << control;
  }
}

}  // namespace

TEST(PlugUnplug, TheWindowFollowsAGeneratorThatComesGoesAndComesBack) {
  const LocaleGuard locale(EnglishUs);
  const ModalDialogCatcher dialogs;
  LinkedWindow rig;
  TfmMain& window = rig.start();
  {
    SCOPED_TRACE("started without a generator");
    expectShowsDetected(window, false);
  }

  const DeviceId first = rig.plug(generatorProfile());
  {
    SCOPED_TRACE("plugged in");
    EXPECT_TRUE(rig.isBound(first));
    expectShowsDetected(window, true);
    EXPECT_EQ(rig.devices().writeAttempts(first), 0u) << "plugging in sends nothing";
  }

  // The user is typing in a field when the generator goes: disabling the focused field
  // re-formats its text, which runs the change handler once more, with nothing bound.
  typeOver(window.seFreq1, QStringLiteral("12"));
  ASSERT_EQ(rig.writesTo(first).size(), 2u);
  rig.unplug(first);
  {
    SCOPED_TRACE("unplugged");
    EXPECT_EQ(window.link().boundDevice(), nullptr);
    expectShowsDetected(window, false);
    EXPECT_EQ(window.seFreq1->text(), "12.0");
    EXPECT_EQ(window.sbMain->panelText(1), "dwFreq = 1000000");
    EXPECT_EQ(rig.devices().writeAttempts(first), 2u) << "nothing is written to a gone device";
    EXPECT_TRUE(dialogs.texts().isEmpty());
  }

  const DeviceId second = rig.plug(generatorProfile());
  {
    SCOPED_TRACE("plugged in again");
    EXPECT_TRUE(rig.isBound(second));
    expectShowsDetected(window, true);
  }
  QTest::mouseClick(window.rbWfTriangle2, Qt::LeftButton);
  EXPECT_EQ(hexReports(rig.writesTo(second)),
            hexReports({expectedReport({true, cwSine, 12.0}, {true, cwTriangle, 1000.0})}));
  EXPECT_EQ(rig.devices().writeAttempts(first), 2u);
  EXPECT_TRUE(dialogs.texts().isEmpty());
}

TEST(PlugUnplug, DoubleClickOnTheLabelKeepsTheBindingAndSendsNothing) {
  LinkedWindow rig;
  const DeviceId generator = rig.plugBeforeStart(generatorProfile());
  TfmMain& window = rig.start();
  ASSERT_TRUE(rig.isBound(generator));
  const hid::HidDevice* bound = window.link().boundDevice();
  const std::size_t threads = window.link().controller().readThreadCount();

  QTest::mouseDClick(window.lblDeviceState, Qt::LeftButton);

  EXPECT_EQ(window.link().boundDevice(), bound);
  EXPECT_EQ(window.link().controller().readThreadCount(), threads) << "no second check-out";
  expectShowsDetected(window, true);
  EXPECT_EQ(rig.devices().writeAttempts(generator), 0u);
  EXPECT_EQ(window.sbMain->panelText(1), "");
}

TEST(PlugUnplug, DoubleClickOnTheLabelFindsNoDeviceTheSystemHasNotReported) {
  LinkedWindow rig;
  TfmMain& window = rig.start();
  // Plugged in, but the window's loop has not run its rescan yet.
  const DeviceId generator = rig.devices().plug(generatorProfile());

  QTest::mouseDClick(window.lblDeviceState, Qt::LeftButton);

  EXPECT_EQ(rig.deviceFor(generator), nullptr);
  expectShowsDetected(window, false);
}

TEST(PlugUnplug, ADeviceWithOnlyTheGeneratorsIdsLeavesTheLabelRed) {
  LinkedWindow rig;
  TfmMain& window = rig.start();

  const DeviceId idOnly = rig.plug(idOnlyProfile());

  EXPECT_EQ(window.link().boundDevice(), nullptr);
  expectShowsDetected(window, false);
  // A generator that comes afterwards is bound and shown as usual.
  const DeviceId generator = rig.plug(generatorProfile());
  EXPECT_TRUE(rig.isBound(generator));
  expectShowsDetected(window, true);
  EXPECT_EQ(rig.devices().writeAttempts(idOnly), 0u);
}

// What the window shows after start-up over the devices present, and what closing it does to
// the binding: the real window with its show handler over simulated devices.
#include <gtest/gtest.h>

#include <QLabel>
#include <cstddef>
#include <optional>
#include <vector>

#include "app/Colors.h"
#include "app/DoubleClickLabel.h"
#include "app/PanelStatusBar.h"
#include "protocol/GenState.h"
#include "tests/app/LinkedWindow.h"
#include "tests/app/LocaleGuard.h"
#include "tests/app/QtPrinters.h"

namespace {

struct StartupCase {
  const char* name;
  std::vector<SimulatedBackend::DeviceProfile> present;  // in the order the system lists them
  std::optional<std::size_t> bound;                      // which of them ends up bound
};

}  // namespace

TEST(StartupBinding, ShowsTheDetectionStateOfTheDevicesPresentAndSendsNothing) {
  const LocaleGuard locale(EnglishUs);
  const std::vector<StartupCase> cases = {
      {"no device at all", {}, std::nullopt},
      {"a generator alone", {generatorProfile()}, 0},
      {"other devices before and after the generator",
       {otherProfile(), generatorProfile(), otherProfile()},
       1},
      {"only other devices", {otherProfile(), otherProfile()}, std::nullopt},
      // Bound by its IDs for a moment, then dropped: the window must not say "détecté" while
      // nothing the user changes would reach a device.
      {"a device with the generator's IDs only", {idOnlyProfile()}, std::nullopt},
      {"an ID-only device before a generator", {idOnlyProfile(), generatorProfile()}, 1},
      {"two generators: the later one is bound", {generatorProfile(), generatorProfile()}, 1},
  };

  for (const StartupCase& row : cases) {
    SCOPED_TRACE(row.name);
    LinkedWindow rig;
    std::vector<DeviceId> ids;
    for (const auto& profile : row.present) {
      ids.push_back(rig.plugBeforeStart(profile));
    }
    TfmMain& window = rig.start();
    const bool detected = row.bound.has_value();

    EXPECT_EQ(window.link().detected(), detected);
    if (detected) {
      EXPECT_TRUE(rig.isBound(ids[*row.bound]));
    } else {
      EXPECT_EQ(window.link().boundDevice(), nullptr);
    }
    EXPECT_EQ(window.lblDeviceState->text(),
              detected ? QStringLiteral("Générateur audio Tivolan détecté")
                       : QStringLiteral("Générateur audio Tivolan non détecté"));
    EXPECT_EQ(window.lblDeviceState->palette().color(QPalette::Window), detected ? clLime : clRed);
    for (const QWidget* control : generatorControls(window)) {
      EXPECT_EQ(control->isEnabled(), detected) << control;
    }
    // The generator keeps its own settings until the user changes a control.
    for (const DeviceId id : ids) {
      EXPECT_EQ(rig.devices().writeAttempts(id), 0u) << "device " << id;
    }
    EXPECT_EQ(window.sbMain->panelText(0), "");
    EXPECT_EQ(window.sbMain->panelText(1), "");
  }
}

TEST(StartupBinding, ClosingTheWindowForgetsTheGeneratorWithoutSendingOrReleasingIt) {
  LinkedWindow rig;
  const DeviceId generator = rig.plugBeforeStart(generatorProfile());
  TfmMain& window = rig.start();
  ASSERT_TRUE(rig.isBound(generator));
  // Something typed and not yet re-formatted: leaving with the window must not send it.
  typeOver(window.seFreq1, QStringLiteral("12"));
  const std::size_t writesBefore = rig.writesTo(generator).size();
  ASSERT_EQ(writesBefore, 2u);

  EXPECT_TRUE(window.close());

  EXPECT_EQ(window.link().boundDevice(), nullptr);
  EXPECT_EQ(rig.writesTo(generator).size(), writesBefore);
  EXPECT_TRUE(rig.deviceFor(generator)->IsCheckedOut()) << "closing releases nothing";
  // From now on nothing is sent, whatever changes.
  window.seFreq1->setFloatValue(440.0);
  EXPECT_EQ(rig.devices().writeAttempts(generator), writesBefore);
}

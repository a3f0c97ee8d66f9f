// Input reports and read errors that reach the window through a device's input thread and the
// hand-over to the window's thread.
#include <gtest/gtest.h>

#include <QRadioButton>
#include <QTest>
#include <cstdint>
#include <vector>

#include "app/FloatSpinEdit.h"
#include "app/PanelStatusBar.h"
#include "protocol/GenState.h"
#include "tests/app/ExpectedReport.h"
#include "tests/app/LinkedWindow.h"
#include "tests/app/LocaleGuard.h"
#include "tests/app/ModalDialogCatcher.h"
#include "tests/app/QtPrinters.h"

namespace {

// What the generator reports: triangle at 1 234 567 mHz on generator 1, generator 2 as it starts.
const Report TriangleReport = expectedReport({true, cwTriangle, 1234.567}, {});

}  // namespace

TEST(DeviceReadBack, ShowsTheGeneratorsReportAndSendsTheShownValueWithTheNextChange) {
  const LocaleGuard locale(FrenchFrance);
  LinkedWindow rig;
  const DeviceId generator = rig.plugBeforeStart(generatorProfile());
  TfmMain& window = rig.start();
  ASSERT_TRUE(rig.isBound(generator));
  QTest::mouseClick(window.rbWfSquare2, Qt::LeftButton);
  ASSERT_EQ(rig.writesTo(generator).size(), 1u);
  const QString statusBefore = window.sbMain->panelText(1);

  rig.deliver(generator, TriangleReport);

  EXPECT_TRUE(window.rbWfTriangle1->isChecked());
  EXPECT_FALSE(window.rbWfSinus1->isChecked());
  EXPECT_EQ(window.seFreq1->text(), "1234,6");
  // Generator 2's block says sine: what the device reports wins over what was sent to it.
  EXPECT_TRUE(window.rbWfSinus2->isChecked());
  EXPECT_EQ(window.seFreq2->text(), "1000,0");
  EXPECT_EQ(rig.writesTo(generator).size(), 1u) << "nothing is sent back";
  EXPECT_EQ(window.sbMain->panelText(1), statusBefore);

  // The field shows one decimal, so the next change sends 1 234 600 mHz.
  QTest::mouseClick(window.rbWfSquare2, Qt::LeftButton);
  const auto writes = rig.writesTo(generator);
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(hexBytes(writes[1]),
            hexBytes(expectedReport({true, cwTriangle, 1234.6}, {true, cwSquare, 1000.0})));
  const Report milliHz1234600 = {0xA8, 0xD6, 0x12, 0x00};
  EXPECT_EQ(hexBytes(Report(writes[1].begin() + 4, writes[1].begin() + 8)),
            hexBytes(milliHz1234600));
  EXPECT_EQ(window.sbMain->panelText(1), "dwFreq = 1000000");
}

TEST(DeviceReadBack, ReportsOfAGeneratorThatIsNotBoundAreIgnored) {
  const LocaleGuard locale(EnglishUs);
  LinkedWindow rig;
  const DeviceId unbound = rig.plugBeforeStart(generatorProfile());
  const DeviceId bound = rig.plugBeforeStart(generatorProfile());
  TfmMain& window = rig.start();
  ASSERT_TRUE(rig.isBound(bound));
  ASSERT_TRUE(rig.deviceFor(unbound)->hasReadThread()) << "both generators are read";

  rig.deliver(unbound, TriangleReport);
  EXPECT_TRUE(window.rbWfSinus1->isChecked());
  EXPECT_EQ(window.seFreq1->text(), "1000.0");

  rig.deliver(bound, TriangleReport);
  EXPECT_TRUE(window.rbWfTriangle1->isChecked());
  EXPECT_EQ(window.seFreq1->text(), "1234.6");
  EXPECT_EQ(rig.devices().writeAttempts(unbound), 0u);
  EXPECT_EQ(rig.devices().writeAttempts(bound), 0u);
}

TEST(DeviceReadBack, AReadErrorOfTheBoundGeneratorIsShownInTheStatusBar) {
  const ModalDialogCatcher dialogs;
  LinkedWindow rig;
  const DeviceId generator = rig.plugBeforeStart(generatorProfile(u"Quorvel DDS-2"));
  TfmMain& window = rig.start();
  ASSERT_TRUE(rig.isBound(generator));
  // Above 2 147 483 647, so a signed print would show a minus sign.
  constexpr std::uint32_t DeviceGoneHresult = 0x8007048F;
  const QString errorText = QStringLiteral("HID Error: Quorvel DDS-2 2147943567");

  rig.devices().setReadError(generator, DeviceGoneHresult);
  EXPECT_TRUE(QTest::qWaitFor([&] { return window.sbMain->panelText(1) == errorText; }, WatchdogMs))
      << window.sbMain->panelText(1).toStdString();
  rig.devices().setReadError(generator, std::nullopt);
  // A read request issued after the error was lifted comes only once every earlier error has
  // been handed over, so no late error text can follow.
  const std::size_t requests = rig.devices().readRequests(generator);
  ASSERT_TRUE(QTest::qWaitFor([&] { return rig.devices().readRequests(generator) > requests; },
                              WatchdogMs));

  // A read error changes no binding, and the next change writes its own text over it.
  EXPECT_TRUE(rig.isBound(generator));
  EXPECT_TRUE(window.cbGenEnabled1->isEnabled());
  QTest::mouseClick(window.rbWfTriangle1, Qt::LeftButton);
  EXPECT_EQ(rig.writesTo(generator).size(), 1u);
  EXPECT_EQ(window.sbMain->panelText(1), "dwFreq = 1000000");
  EXPECT_TRUE(dialogs.texts().isEmpty());
}

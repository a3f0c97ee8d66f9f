// Devices that a hostile or broken bench can present: product strings made to confuse the status
// bar, capabilities that cannot be read, and a write that blocks for seconds.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <chrono>
#include <ostream>
#include <string>

#include "app/FloatSpinEdit.h"
#include "app/PanelStatusBar.h"
#include "app/frmMain.h"
#include "tests/app/storm/StormRig.h"

namespace storm {
namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t AccessDenied = 5;
const QString ReadErrorPrefix = QStringLiteral("HID Error: ");

struct HostileName {
  const char* what;
  std::u16string productString;
  // How the status text must begin after "HID Error: ", character for character.
  std::u16string shownStart;
};

std::u16string longName() {
  // Past the 254 characters the HID layer keeps, with a character outside the basic plane (two
  // UTF-16 units) where that cut falls.
  std::u16string name = u"Quorvel ";
  while (name.size() < 253) {
    name += u'W';
  }
  while (name.size() < 300) {
    name += u"\U0001F3B5";
  }
  return name;
}

// Test names and failure messages show the row's name, not its bytes.
void PrintTo(const HostileName& name, std::ostream* out) {
  *out << name.what;
}

const HostileName HostileNames[] = {
    {"markup", u"<b>Quorvel</b> <img src=x> &amp;", u"<b>Quorvel</b> <img src=x> &amp; 5"},
    {"300 characters", longName(), u"Quorvel W"},
    {"lone surrogates",
     std::u16string(u"Quorvel ") + char16_t{0xD800} + u" and " + char16_t{0xDC00} + u" end " +
         char16_t{0xDBFF},
     u"Quorvel "},
    {"control characters", u"Quorvel\r\nsecond line\tTab\a\x1b[31mred\x7f\x85", u"Quorvel"},
};

class HostileDevice : public ::testing::TestWithParam<HostileName> {
 protected:
  StormRig rig_;
};

// The read-error text shows the product string as plain text on one line that fits its panel,
// whatever the string holds, and the window keeps its designed size.
TEST_P(HostileDevice, ProductStringShowsAsOneLineOfPlainTextInTheReadErrorText) {
  const DeviceId generator = rig_.plug(generatorProfile(GetParam().productString));
  RecordingWindow& window = rig_.start();
  ASSERT_TRUE(rig_.waitUntil([&] { return rig_.boundDevice() == generator; }))
      << "a generator with this product string is still a generator";
  const QSize designedSize = window.size();

  rig_.sim().setReadError(generator, AccessDenied);
  QLabel* panel = window.sbMain->panel(1);
  ASSERT_TRUE(rig_.waitUntil([&] { return panel->text().startsWith(ReadErrorPrefix); }));
  rig_.sim().setReadError(generator, std::nullopt);
  QCoreApplication::processEvents();

  // The status bar keeps the read error's text as the device link built it, and shows it fitted.
  EXPECT_EQ(window.sbMain->panelText(1),
            ReadErrorPrefix + QString::fromStdU16String(window.link().boundProductName()) +
                QStringLiteral(" 5"));
  const QString shown = panel->text();
  EXPECT_EQ(panel->textFormat(), Qt::PlainText) << "markup must not be interpreted";
  EXPECT_TRUE(shown.startsWith(ReadErrorPrefix + QString::fromStdU16String(GetParam().shownStart)))
      << "the product string shows as its own characters: " << shown.toStdString();
  EXPECT_TRUE(shown.isValidUtf16()) << "no lone surrogate reaches the screen";
  for (const QChar c : shown) {
    EXPECT_FALSE(c.category() == QChar::Other_Control)
        << "control character U+" << std::hex << static_cast<unsigned>(c.unicode())
        << " in the status text";
  }
  EXPECT_TRUE(shown.endsWith(u" 5")) << "the error code stays readable: " << shown.toStdString();
  const int room = panel->contentsRect().width();
  EXPECT_LE(panel->fontMetrics().horizontalAdvance(shown), room) << "the text fits its panel";
  EXPECT_EQ(window.size(), designedSize) << "a long status text must not resize the window";
}

INSTANTIATE_TEST_SUITE_P(Storm, HostileDevice, ::testing::ValuesIn(HostileNames),
                         [](const auto& info) {
                           std::string name;
                           for (const char c : std::string(info.param.what)) {
                             name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           }
                           return name;
                         });

TEST(HostileDevices, AGeneratorWhoseCapabilitiesCannotBeReadGetsZeroByteWrites) {
  StormRig rig;
  auto profile = generatorProfile();
  profile.caps = {};  // all zeros: unreadable
  const DeviceId generator = rig.plug(profile);
  RecordingWindow& window = rig.start();
  ASSERT_TRUE(rig.waitUntil([&] { return rig.boundDevice() == generator; }));
  EXPECT_EQ(window.link().controller().readThreadCount(), 0u)
      << "no input report is declared, none is read";

  QTest::keyClick(window.seFreq1->lineEdit(), Qt::Key_Up);
  QTest::keyClick(window.seFreq2->lineEdit(), Qt::Key_Down);
  EXPECT_EQ(rig.sim().writesTo(generator), (std::vector<Report>{{}, {}}));
  EXPECT_TRUE(window.link().detected());
}

// The write blocks the window's thread, so it is bounded: a device that stalls for good costs
// the window one write time-out per change, then the window goes on. That the key press returns
// at all, long before the device's stall would end, is the check; how long it took beyond the
// write time-out depends on the machine and bounds nothing.
TEST(HostileDevices, AWriteThatStallsForSecondsBlocksTheWindowForTheWriteTimeoutOnly) {
  constexpr auto Stall = std::chrono::hours(1);
  constexpr auto Bound = 5min;
  StormRig rig;
  auto profile = generatorProfile();
  profile.writeStall = Stall;
  const DeviceId generator = rig.plug(profile);
  RecordingWindow& window = rig.start();
  ASSERT_TRUE(rig.waitUntil([&] { return rig.boundDevice() == generator; }));

  const auto pressed = std::chrono::steady_clock::now();
  QTest::keyClick(window.seFreq1->lineEdit(), Qt::Key_Up);
  const auto blocked = std::chrono::steady_clock::now() - pressed;

  EXPECT_EQ(rig.sim().writeAttempts(generator), 1u) << "one write per change, never retried";
  EXPECT_TRUE(rig.sim().writesTo(generator).empty()) << "a timed-out write counts as failed";
  EXPECT_GE(blocked, hid::WriteTimeout - 50ms) << "the write was made and waited for";
  EXPECT_LT(blocked, Bound)
      << "blocked for " << std::chrono::duration_cast<std::chrono::milliseconds>(blocked).count()
      << " ms";
  EXPECT_TRUE(window.seFreq1->isEnabled()) << "the window goes on, the generator still bound";
  EXPECT_EQ(rig.boundDevice(), generator);
}

}  // namespace
}  // namespace storm

// A generator that answers every report with its new settings must not get in the way of typing:
// each digit sends a report, and the answer that comes back reads as the text already typed.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include "app/FloatSpinEdit.h"
#include "protocol/GenState.h"
#include "tests/app/LinkedWindow.h"

namespace {

TEST(EchoingGenerator, DigitsTypedBetweenAnswersStayAsTyped) {
  LinkedWindow linked;
  auto profile = generatorProfile();
  profile.echo = true;
  const auto id = linked.plugBeforeStart(profile);
  TfmMain& window = linked.start();

  QLineEdit* edit = window.seFreq1->lineEdit();
  QTest::mouseClick(edit, Qt::LeftButton);
  QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
  const struct {
    char key;
    std::uint32_t milliHz;
  } steps[] = {{'2', 2'000}, {'5', 25'000}, {'0', 250'000}, {'0', 2'500'000}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.milliHz);
    const std::size_t writesBefore = linked.writesTo(id).size();
    QTest::keyClick(edit, step.key);
    ASSERT_EQ(linked.writesTo(id).size(), writesBefore + 1);
    // The generator's answer has been read back into the window.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.core().GenState[1].dwFreq == step.milliHz; },
                                WatchdogMs));
  }
  EXPECT_EQ(window.seFreq1->text(), "2500");
  EXPECT_DOUBLE_EQ(window.seFreq1->FloatValue(), 2500.0);

  // The last report carries the whole number that was typed.
  const auto writes = linked.writesTo(id);
  ASSERT_FALSE(writes.empty());
  const auto& last = writes.back();
  const std::uint32_t sentMilliHz =
      last[4] | (last[5] << 8) | (last[6] << 16) | (static_cast<std::uint32_t>(last[7]) << 24);
  EXPECT_EQ(sentMilliHz, 2'500'000u);
}

}  // namespace

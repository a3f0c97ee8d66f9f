// The detection label keeps its whole text in its 209-pixel box whatever font the system falls
// back to. This program loads no design font, so "Tahoma" here is the system's fallback, as on a
// system without fonts-wine.
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "app/DeviceStateTexts.h"
#include "app/DoubleClickLabel.h"
#include "app/FittedFont.h"
#include "tests/app/ObservedWindow.h"

namespace {

const QStringList LabelTexts = {DeviceDetectedText, DeviceNotDetectedText};
constexpr int LabelWidth = 209;

int widestText(const QFont& font, const QStringList& texts) {
  const QFontMetrics metrics(font);
  int widest = 0;
  for (const QString& text : texts) {
    widest =
        std::max({widest, metrics.horizontalAdvance(text), metrics.boundingRect(text).width()});
  }
  return widest;
}

QFont pixelFont(const QString& family, int pixels, bool bold) {
  QFont font(family);
  font.setPixelSize(pixels);
  font.setBold(bold);
  return font;
}

std::string describe(const QFont& font) {
  return QFontInfo(font).family().toStdString() + " " +
         std::to_string(QFontInfo(font).pixelSize()) + " px";
}

}  // namespace

TEST(FittedFont, TheLabelsTextsFitItsBoxInTheFontTheSystemFallsBackTo) {
  if (QFontInfo(pixelFont(QStringLiteral("Tahoma"), 11, false)).family() == "Tahoma") {
    GTEST_SKIP() << "this system has a Tahoma of its own: no fallback to check";
  }
  ObservedWindow window;
  QLabel* label = window.lblDeviceState;
  ASSERT_EQ(label->contentsRect().width(), LabelWidth);
  std::cout << "label font: " << describe(label->font()) << ", widest text "
            << widestText(label->font(), LabelTexts) << " px\n";
  for (const bool detected : {true, false}) {
    SCOPED_TRACE(detected ? "detected" : "not detected");
    window.link().forceDetected(detected);
    window.UpdateControlStates();
    const QFontMetrics shown(label->font());
    EXPECT_LE(shown.horizontalAdvance(label->text()), label->contentsRect().width());
    EXPECT_LE(shown.boundingRect(label->text()).width(), label->contentsRect().width());
  }
  // The box itself keeps its designed place and size.
  EXPECT_EQ(label->geometry(), QRect(223, 8, 209, 25));
}

// Fonts wider than Tahoma, as a system without it may give, and a font that already fits.
TEST(FittedFont, GivesTheNearestFontInWhichEveryTextFits) {
  struct Row {
    const char* name;
    QFont font;
    int width;
  };
  const std::vector<Row> rows = {
      {"DejaVu Sans 11 px (a minimal system's only font)",
       pixelFont(QStringLiteral("DejaVu Sans"), 11, false), LabelWidth},
      {"DejaVu Sans bold 11 px", pixelFont(QStringLiteral("DejaVu Sans"), 11, true), LabelWidth},
      {"DejaVu Sans 14 px", pixelFont(QStringLiteral("DejaVu Sans"), 14, false), LabelWidth},
      {"the fallback for Tahoma 11 px", pixelFont(QStringLiteral("Tahoma"), 11, false), LabelWidth},
      {"DejaVu Sans 11 px in a box of 160 px", pixelFont(QStringLiteral("DejaVu Sans"), 11, false),
       160},
      // Narrower than any narrow face gives at this size: the font gets smaller.
      {"DejaVu Sans 11 px in a box of 140 px", pixelFont(QStringLiteral("DejaVu Sans"), 11, false),
       140},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const QFont fitted = fontFittingWidth(row.font, LabelTexts, row.width);
    std::cout << row.name << ": " << describe(row.font) << " -> " << describe(fitted) << ", "
              << widestText(fitted, LabelTexts) << " px\n";
    EXPECT_LE(widestText(fitted, LabelTexts), row.width);
    EXPECT_LE(QFontInfo(fitted).pixelSize(), QFontInfo(row.font).pixelSize());
    EXPECT_EQ(fitted.bold(), row.font.bold());
  }
}

TEST(FittedFont, KeepsAFontInWhichTheTextsAlreadyFit) {
  const QFont small = pixelFont(QStringLiteral("DejaVu Sans"), 8, false);
  ASSERT_LE(widestText(small, LabelTexts), LabelWidth);
  EXPECT_EQ(fontFittingWidth(small, LabelTexts, LabelWidth), small);
}

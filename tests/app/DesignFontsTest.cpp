// The window's design font is the program's own: Wine's Tahoma, loaded from the font package's
// files, and a clean fallback when they are missing.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>

#include "app/DesignFonts.h"
#include "app/DoubleClickLabel.h"
#include "app/FloatSpinEdit.h"
#include "tests/app/ObservedWindow.h"
#include "tests/app/QtPrinters.h"

TEST(DesignFonts, MissingFilesAreSkippedAndTheWindowFallsBackToTheSystemsFont) {
  EXPECT_TRUE(loadDesignFonts({QStringLiteral("/nonexistent/tahoma.ttf"), QString()}).isEmpty());
  QFont tahoma(QStringLiteral("Tahoma"));
  tahoma.setPixelSize(11);
  // Some font draws the text all the same.
  EXPECT_GT(QFontMetrics(tahoma).horizontalAdvance(QStringLiteral("Générateur 1")), 0);
}

TEST(DesignFonts, WinesTahomaBecomesTheProgramsTahomaInBothWeights) {
  for (const QString& file : designFontFiles()) {
    if (!QFile::exists(file)) {
      GTEST_SKIP() << file.toStdString() << " is missing: install fonts-wine";
    }
  }
  const QList<int> ids = loadDesignFonts();
  ASSERT_EQ(ids.size(), 2);
  for (const int id : ids) {
    EXPECT_EQ(QFontDatabase::applicationFontFamilies(id), QStringList{QStringLiteral("Tahoma")});
  }
  for (const bool bold : {false, true}) {
    SCOPED_TRACE(bold ? "bold" : "regular");
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    font.setBold(bold);
    const QFontInfo shown(font);
    EXPECT_EQ(shown.family(), QStringLiteral("Tahoma"));
    EXPECT_EQ(shown.bold(), bold);
  }
}

// With the program's fonts loaded, the design's fonts resolve to Tahoma and a Courier New
// equivalent, whatever the system's own font set-up.
TEST(DesignFonts, TheWindowFindsTheDesignedFonts) {
  if (loadDesignFonts().isEmpty()) {
    GTEST_SKIP() << "Wine's Tahoma is missing: install fonts-wine";
  }
  ObservedWindow window;
  EXPECT_EQ(QFontInfo(window.Label2->font()).family(), "Tahoma");
  EXPECT_TRUE(QFontInfo(window.Label2->font()).bold());
  EXPECT_EQ(QFontInfo(window.cbGenEnabled1->font()).family(), "Tahoma");
  // The detection label's texts fit its box in the design font as they are: it keeps it.
  EXPECT_EQ(QFontInfo(window.lblDeviceState->font()).family(), "Tahoma");
  EXPECT_EQ(QFontInfo(window.lblDeviceState->font()).pixelSize(), 11);
  const QString fieldFamily = QFontInfo(window.seFreq1->lineEdit()->font()).family();
  EXPECT_TRUE(fieldFamily == "Courier New" || fieldFamily == "Liberation Mono")
      << fieldFamily.toStdString();
}

// The window's design font is the program's own: Wine's Tahoma, loaded from the font package's
// files, and a clean fallback when they are missing.
#include <gtest/gtest.h>

#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>

#include "app/DesignFonts.h"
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

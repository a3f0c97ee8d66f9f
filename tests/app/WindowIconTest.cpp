// The program's windows carry its icon, also where no icon theme has it (a run from the build
// tree).
#include <gtest/gtest.h>

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QTest>
#include <QWidget>

#include "app/WindowIcon.h"

TEST(WindowIcon, IsDrawnAtTheSizesTaskBarsAsk) {
  const QIcon icon = panelIcon();
  ASSERT_FALSE(icon.isNull());
  for (const int size : {16, 32, 48, 64}) {
    SCOPED_TRACE(size);
    const QImage image = icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(image.size(), QSize(size, size));
    // The dark panel face left of the waves, and the transparent rounded corner.
    const QRgb face = image.pixel(size * 10 / 64, size / 2);
    EXPECT_EQ(qAlpha(face), 255);
    EXPECT_LT(qGray(face), 64);
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
  }
}

TEST(WindowIcon, IsGivenToTheWindowsOnceTheFirstHasPainted) {
  ASSERT_TRUE(QApplication::windowIcon().isNull());
  setPanelIconAfterFirstPaint(qApp);
  QWidget window;
  window.resize(100, 100);
  window.show();
  EXPECT_TRUE(QTest::qWaitFor([] { return !QApplication::windowIcon().isNull(); }, 10000));
  EXPECT_FALSE(window.windowIcon().isNull());
  EXPECT_EQ(window.windowIcon().cacheKey(), QApplication::windowIcon().cacheKey());
}

// Menus and window lists get the icon from its PNGs, without Qt's SVG plugin (only recommended).
TEST(WindowIcon, IsBuiltInAsPicturesAtEveryInstalledSize) {
  const QIcon icon = builtInIcon();
  const QList<QSize> sizes = icon.availableSizes();
  for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    SCOPED_TRACE(size);
    EXPECT_TRUE(sizes.contains(QSize(size, size)));
    const QImage image = icon.pixmap(size, size).toImage();
    EXPECT_EQ(image.size(), QSize(size, size));
  }
}

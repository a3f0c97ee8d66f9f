// The application's style draws the menu bar's extension arrow itself: building the window's menu
// bar reads no image, so no image-format plugin is loaded, and the arrow still shows.
// A process of its own: no other test may have loaded a plugin before.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMainWindow>
#include <QMenuBar>
#include <QPixmap>
#include <QToolButton>
#include <fstream>
#include <string>

#include "app/PanelStyle.h"

namespace {

// The shared objects mapped into this process whose path contains the text.
int mappedLibrariesContaining(const std::string& text) {
  std::ifstream maps("/proc/self/maps");
  int count = 0;
  for (std::string line; std::getline(maps, line);) {
    count += line.find(text) != std::string::npos ? 1 : 0;
  }
  return count;
}

int visiblePixels(const QPixmap& pixmap) {
  const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      count += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
    }
  }
  return count;
}

class PanelStyleTest : public ::testing::Test {
 protected:
  // Before any widget of the process exists, as the programs' application object sets it.
  static void SetUpTestSuite() { QApplication::setStyle(new PanelStyle); }
};

TEST_F(PanelStyleTest, MenuBarLoadsNoImagePluginAndItsExtensionArrowIsDrawn) {
  QMainWindow window;
  QMenuBar* menuBar = window.menuBar();
  menuBar->addAction(QStringLiteral("Fichier"));
  window.show();
  QApplication::processEvents();

  EXPECT_EQ(mappedLibrariesContaining("/imageformats/"), 0);
  const auto* extension = menuBar->findChild<QToolButton*>();
  ASSERT_NE(extension, nullptr);
  const QPixmap arrow = extension->icon().pixmap(16, 16);
  EXPECT_FALSE(arrow.isNull());
  EXPECT_GT(visiblePixels(arrow), 0);
  EXPECT_LT(visiblePixels(arrow), 16 * 16);  // an arrow, not a filled square
}

TEST_F(PanelStyleTest, OtherIconsAreTheStylesOwn) {
  const QIcon icon = QApplication::style()->standardIcon(QStyle::SP_ArrowUp);
  EXPECT_FALSE(icon.isNull());
  EXPECT_FALSE(icon.pixmap(16, 16).isNull());
}

}  // namespace

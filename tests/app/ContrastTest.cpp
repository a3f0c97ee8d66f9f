// Text stays readable on every colour the window fixes, under a light and under a dark desktop
// palette: the contrast between text and background is measured on the rendered widgets.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QLineEdit>
#include <QPalette>
#include <QPixmap>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <algorithm>
#include <cmath>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "app/Colors.h"
#include "app/DoubleClickLabel.h"
#include "app/FloatSpinEdit.h"
#include "app/ReadableDisabledText.h"
#include "app/frmMain.h"
#include "device/hid/sim/SimulatedBackend.h"
#include "protocol/GenState.h"
#include "tests/app/LocaleGuard.h"
#include "tests/app/QtPrinters.h"
#include "tests/app/UserActions.h"

namespace {

// WCAG 2's minimum contrast for normal text.
constexpr double MinimumContrast = 4.5;
// Fewer pixels than this apart from the background would mean no text was drawn at all.
constexpr int MinimumTextPixels = 20;

double relativeLuminance(const QColor& color) {
  const auto channel = [](int value) {
    const double c = value / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(color.red()) + 0.7152 * channel(color.green()) +
         0.0722 * channel(color.blue());
}

// Measured here on its own, not with the program's contrastRatio(), which the window uses.
double wcagContrast(const QColor& a, const QColor& b) {
  const double la = relativeLuminance(a);
  const double lb = relativeLuminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

struct MeasuredText {
  QColor background;
  QColor text;
  int textPixels = 0;  // pixels not of the background's colour
  double contrast = 0.0;
};

// The background is the most frequent colour of the picture; the text is the colour, among the
// others, that stands out most from it: the glyphs' solid cores, whatever their anti-aliased
// edges look like.
// Within area when it is given (a check box's text, without its box).
MeasuredText measureText(QWidget* widget, const QRect& area = QRect()) {
  const QImage image = widget->grab(area.isValid() ? area : QRect(QPoint(0, 0), QSize(-1, -1)))
                           .toImage()
                           .convertToFormat(QImage::Format_RGB32);
  QHash<QRgb, int> counts;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      ++counts[image.pixel(x, y)];
    }
  }
  MeasuredText measured;
  int backgroundCount = 0;
  for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
    if (it.value() > backgroundCount) {
      backgroundCount = it.value();
      measured.background = QColor(it.key());
    }
  }
  measured.textPixels = image.width() * image.height() - backgroundCount;
  for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
    const double contrast = wcagContrast(QColor(it.key()), measured.background);
    if (QColor(it.key()) != measured.background && contrast > measured.contrast) {
      measured.contrast = contrast;
      measured.text = QColor(it.key());
    }
  }
  return measured;
}

// A light desktop palette, and the dark one that GNOME's Adwaita-dark gives Qt programs.
QPalette lightPalette() {
  QPalette palette(QColor(0xef, 0xef, 0xef));
  palette.setColor(QPalette::WindowText, Qt::black);
  palette.setColor(QPalette::Base, Qt::white);
  palette.setColor(QPalette::Text, Qt::black);
  return palette;
}

QPalette darkPalette() {
  QPalette palette(QColor(0x35, 0x35, 0x35));
  for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    palette.setColor(group, QPalette::Window, QColor(0x35, 0x35, 0x35));
    palette.setColor(group, QPalette::WindowText, QColor(0xee, 0xee, 0xec));
    palette.setColor(group, QPalette::Base, QColor(0x2d, 0x2d, 0x2d));
    palette.setColor(group, QPalette::Text, QColor(0xee, 0xee, 0xec));
    palette.setColor(group, QPalette::Button, QColor(0x35, 0x35, 0x35));
    palette.setColor(group, QPalette::ButtonText, QColor(0xee, 0xee, 0xec));
  }
  palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x91, 0x91, 0x91));
  palette.setColor(QPalette::Disabled, QPalette::Text, QColor(0x91, 0x91, 0x91));
  palette.setColor(QPalette::Disabled, QPalette::Base, QColor(0x35, 0x35, 0x35));
  return palette;
}

// Puts the application's palette back when the test ends.
class PaletteGuard {
 public:
  explicit PaletteGuard(const QPalette& palette) : previous_(QApplication::palette()) {
    QApplication::setPalette(palette);
  }
  ~PaletteGuard() { QApplication::setPalette(previous_); }
  PaletteGuard(const PaletteGuard&) = delete;
  PaletteGuard& operator=(const PaletteGuard&) = delete;

 private:
  QPalette previous_;
};

struct ContrastCase {
  std::string name;
  std::function<QPalette()> palette;
  bool detected;
  QColor background;  // the design's colour, which the measure must find as the background
  // The widget whose text is measured, once the window shows the state.
  std::function<QWidget*(TfmMain&)> widget;
};

QWidget* detectionLabel(TfmMain& window) {
  return window.lblDeviceState;
}

QWidget* frequencyEdit1(TfmMain& window) {
  return window.seFreq1->lineEdit();
}

}  // namespace

TEST(Contrast, TextOnEveryFixedColourIsReadableUnderLightAndDarkPalettes) {
  const LocaleGuard locale(EnglishUs);
  std::vector<ContrastCase> cases;
  for (const auto& [paletteName, palette] :
       {std::pair<std::string, std::function<QPalette()>>{"light", lightPalette},
        std::pair<std::string, std::function<QPalette()>>{"dark", darkPalette}}) {
    // The label on lime and on red; the frequency field lime on black while enabled and on
    // silver while disabled (no generator detected).
    cases.push_back({paletteName + ", detected: label", palette, true, clLime, detectionLabel});
    cases.push_back({paletteName + ", not detected: label", palette, false, clRed, detectionLabel});
    cases.push_back({paletteName + ", field enabled", palette, true, clBlack, frequencyEdit1});
    cases.push_back({paletteName + ", field disabled", palette, false, clSilver, frequencyEdit1});
  }

  for (const ContrastCase& row : cases) {
    SCOPED_TRACE(row.name);
    const PaletteGuard palette(row.palette());
    TfmMain window(std::make_unique<hid::SimulatedBackend>(), nullptr);
    ASSERT_TRUE(showAndActivate(&window));
    // No field keeps the focus: a focused field is drawn in the system's own edit colours.
    window.setFocus();
    window.link().forceDetected(row.detected);
    window.UpdateControlStates();
    QWidget* measuredWidget = row.widget(window);
    ASSERT_FALSE(measuredWidget->hasFocus());

    const MeasuredText measured = measureText(measuredWidget);
    EXPECT_EQ(measured.background, row.background);
    EXPECT_GE(measured.textPixels, MinimumTextPixels);
    EXPECT_GE(measured.contrast, MinimumContrast)
        << "text " << measured.text.name().toStdString() << " on "
        << measured.background.name().toStdString();
  }
}

namespace {

// The part of a check box or radio button where its text is drawn.
QRect buttonTextArea(QAbstractButton* button, QStyle::SubElement contents) {
  QStyleOptionButton option;
  option.initFrom(button);
  option.text = button->text();
  return button->style()->subElementRect(contents, &option, button);
}

struct DisabledTextCase {
  std::string name;
  std::function<QWidget*(TfmMain&)> widget;
  std::function<QRect(QWidget*)> area;
};

}  // namespace

// Without a generator, the first screen every user sees, captions and button texts are disabled:
// still readable (3:1 at least), and still weaker than the same texts enabled.
TEST(Contrast, DisabledTextsAreReadableAndStillLookDisabled) {
  const LocaleGuard locale(EnglishUs);
  const auto whole = [](QWidget*) { return QRect(); };
  const std::vector<DisabledTextCase> texts = {
      {"frequency caption", [](TfmMain& w) -> QWidget* { return w.seFreq1->captionLabel(); },
       whole},
      {"check box", [](TfmMain& w) -> QWidget* { return w.cbGenEnabled1; },
       [](QWidget* box) {
         return buttonTextArea(static_cast<QAbstractButton*>(box), QStyle::SE_CheckBoxContents);
       }},
      {"radio button", [](TfmMain& w) -> QWidget* { return w.rbWfTriangle2; },
       [](QWidget* button) {
         return buttonTextArea(static_cast<QAbstractButton*>(button),
                               QStyle::SE_RadioButtonContents);
       }},
  };
  const QPalette standard = QApplication::style()->standardPalette();
  for (const auto& [paletteName, palette] :
       {std::pair<std::string, QPalette>{"the style's own", standard},
        std::pair<std::string, QPalette>{"light", lightPalette()},
        std::pair<std::string, QPalette>{"dark", darkPalette()}}) {
    const PaletteGuard guard(palette);
    for (const DisabledTextCase& row : texts) {
      SCOPED_TRACE(paletteName + " palette: " + row.name);
      TfmMain window(std::make_unique<hid::SimulatedBackend>(), nullptr);
      ASSERT_TRUE(showAndActivate(&window));
      window.setFocus();
      QWidget* widget = row.widget(window);
      double contrast[2] = {};
      for (const bool detected : {false, true}) {
        window.link().forceDetected(detected);
        window.UpdateControlStates();
        ASSERT_EQ(widget->isEnabled(), detected);
        const MeasuredText measured = measureText(widget, row.area(widget));
        EXPECT_GE(measured.textPixels, MinimumTextPixels);
        contrast[detected] = measured.contrast;
        std::cout << paletteName << ", " << row.name << (detected ? ", enabled: " : ", disabled: ")
                  << measured.text.name().toStdString() << " on "
                  << measured.background.name().toStdString() << ", " << measured.contrast
                  << ":1\n";
      }
      EXPECT_GE(contrast[false], MinimumDisabledTextContrast);
      // Where the theme draws disabled texts apart from enabled ones, they stay apart.
      if (palette.color(QPalette::Disabled, QPalette::WindowText) !=
          palette.color(QPalette::Active, QPalette::WindowText)) {
        EXPECT_LT(contrast[false], contrast[true]);
      }
    }
  }
}

// The colour moves from the theme's disabled colour towards its enabled one only as far as 3:1.
TEST(Contrast, ADisabledColourMovesOnlyAsFarAsItMust) {
  struct Row {
    const char* name;
    QColor disabled, enabled, background;
  };
  const std::vector<Row> rows = {
      {"Qt's light grey on grey", QColor(0xbe, 0xbe, 0xbe), Qt::black, QColor(0xef, 0xef, 0xef)},
      {"grey on a dark grey", QColor(0x50, 0x50, 0x50), QColor(0xee, 0xee, 0xec),
       QColor(0x35, 0x35, 0x35)},
      {"already readable", QColor(0x70, 0x70, 0x70), Qt::black, QColor(0xef, 0xef, 0xef)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const QColor readable = readableDisabledColour(row.disabled, row.enabled, row.background);
    EXPECT_GE(contrastRatio(readable, row.background), MinimumDisabledTextContrast);
    if (contrastRatio(row.disabled, row.background) >= MinimumDisabledTextContrast) {
      EXPECT_EQ(readable, row.disabled);
    } else {
      EXPECT_LT(contrastRatio(readable, row.background), MinimumDisabledTextContrast + 0.2);
    }
  }
}

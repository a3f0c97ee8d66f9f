#include "app/ReadableDisabledText.h"

#include <QApplication>
#include <QEvent>
#include <QPalette>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace {

double relativeLuminance(const QColor& colour) {
  const auto channel = [](double c) {
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
         0.0722 * channel(colour.blueF());
}

QColor mix(const QColor& from, const QColor& to, double share) {
  const auto channel = [share](float a, float b) { return a + (b - a) * share; };
  return QColor::fromRgbF(channel(from.redF(), to.redF()), channel(from.greenF(), to.greenF()),
                          channel(from.blueF(), to.blueF()));
}

// The texts of labels, check boxes and radio buttons, each on the background it is drawn on.
struct TextOnBackground {
  QPalette::ColorRole text;
  QPalette::ColorRole background;
};
constexpr TextOnBackground DisabledTexts[] = {
    {QPalette::WindowText, QPalette::Window},
    {QPalette::ButtonText, QPalette::Button},
};

void makeDisabledTextReadable(QWidget* window) {
  // From the application's palette, not the window's own: a theme switch starts afresh.
  const QPalette theme = QApplication::palette(window);
  QPalette palette = window->palette();
  for (const auto& [text, background] : DisabledTexts) {
    palette.setColor(QPalette::Disabled, text,
                     readableDisabledColour(theme.color(QPalette::Disabled, text),
                                            theme.color(QPalette::Active, text),
                                            theme.color(QPalette::Disabled, background)));
  }
  window->setPalette(palette);
}

// Applies the colours again after a theme switch.
class DisabledTextKeeper final : public QObject {
 public:
  explicit DisabledTextKeeper(QWidget* window) : QObject(window) {
    window->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::ApplicationPaletteChange) {
      makeDisabledTextReadable(static_cast<QWidget*>(watched));
    }
    return false;
  }
};

}  // namespace

double contrastRatio(const QColor& a, const QColor& b) {
  const double la = relativeLuminance(a);
  const double lb = relativeLuminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readableDisabledColour(const QColor& disabled, const QColor& enabled,
                              const QColor& background) {
  // Small steps, so the colour moves no further from the theme's than it must.
  constexpr int Steps = 100;
  for (int step = 0; step <= Steps; ++step) {
    const QColor candidate = mix(disabled, enabled, double(step) / Steps);
    if (contrastRatio(candidate, background) >= MinimumDisabledTextContrast) {
      return candidate;
    }
  }
  return enabled;
}

void keepDisabledTextReadable(QWidget* window) {
  makeDisabledTextReadable(window);
  new DisabledTextKeeper(window);
}

#include "app/FixedColours.h"

#include <QPalette>
#include <QWidget>

void setFixedColours(QWidget* widget, const QColor& background, const QColor& text) {
  QPalette colours = widget->palette();
  colours.setColor(QPalette::Window, background);
  colours.setColor(QPalette::WindowText, text);
  widget->setPalette(colours);
}

void showDetectionColours(QWidget* label, bool detected) {
  setFixedColours(label, detected ? clLime : clRed, DetectionLabelTextColor);
}

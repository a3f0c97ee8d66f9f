#include "app/DoubleClickLabel.h"

#include <QMouseEvent>

DoubleClickLabel::DoubleClickLabel(QWidget* parent) : QLabel(parent) {
  // Whatever reaches this label, a device's product string included, is shown as it is.
  setTextFormat(Qt::PlainText);
}

void DoubleClickLabel::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    emit doubleClicked();
  }
  QLabel::mouseDoubleClickEvent(event);
}

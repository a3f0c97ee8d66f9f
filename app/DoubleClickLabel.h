// A label that reports a double-click, which QLabel does not.
#pragma once

#include <QLabel>

class DoubleClickLabel : public QLabel {
  Q_OBJECT

 public:
  explicit DoubleClickLabel(QWidget* parent = nullptr);

 signals:
  // The label's OnDblClick event: a double-click of the primary button.
  void doubleClicked();

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;
};

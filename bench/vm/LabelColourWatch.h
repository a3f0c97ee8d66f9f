// Watches a label's background colour and prints "<epoch.µs> LABEL <colour>" at each paint where
// it differs from the last one painted: the moment the change reaches the screen, give or take
// the paint itself.
#pragma once

#include <QColor>
#include <QObject>

class QWidget;

namespace bench {

class LabelColourWatch : public QObject {
 public:
  explicit LabelColourWatch(QWidget* label);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* label_;
  QColor lastPainted_;  // invalid until the first paint
};

}  // namespace bench

#include "bench/vm/LabelColourWatch.h"

#include <QEvent>
#include <QWidget>
#include <string>

#include "app/Colors.h"
#include "bench/vm/EpochStamp.h"

namespace bench {

namespace {

// The detection label's two colours by the names the guest script looks for; anything else as
// its hex code.
std::string colourName(const QColor& colour) {
  if (colour == clLime) {
    return "lime";
  }
  if (colour == clRed) {
    return "red";
  }
  return colour.name().toStdString();
}

}  // namespace

LabelColourWatch::LabelColourWatch(QWidget* label) : QObject(label), label_(label) {
  label_->installEventFilter(this);
}

bool LabelColourWatch::eventFilter(QObject* watched, QEvent* event) {
  if (watched == label_ && event->type() == QEvent::Paint) {
    // The label fills its background from the palette's window colour.
    const QColor colour = label_->palette().color(label_->backgroundRole());
    if (colour != lastPainted_) {
      lastPainted_ = colour;
      printStamped("LABEL", colourName(colour));
    }
  }
  return false;
}

}  // namespace bench

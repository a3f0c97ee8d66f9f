#include "app/WindowIcon.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace {

// Watches the application's events until a window paints, then sets the icon once that paint is
// done and goes.
class IconAfterFirstPaint final : public QObject {
 public:
  explicit IconAfterFirstPaint(QApplication* application) : QObject(application) {
    application->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!done_ && event->type() == QEvent::Paint && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->isWindow()) {
      done_ = true;
      QCoreApplication::instance()->removeEventFilter(this);
      // Queued: the window's children paint in the same pass.
      QMetaObject::invokeMethod(
          this,
          [this] {
            QApplication::setWindowIcon(panelIcon());
            deleteLater();
          },
          Qt::QueuedConnection);
    }
    return false;
  }

 private:
  bool done_ = false;
};

}  // namespace

QIcon panelIcon() {
  // Drawn by Qt's SVG icon engine (package libqt6svg6), for the theme's icon and for this one.
  return QIcon::fromTheme(QStringLiteral("tivolan"), QIcon(QStringLiteral(":/icons/tivolan.svg")));
}

void setPanelIconAfterFirstPaint(QApplication* application) {
  new IconAfterFirstPaint(application);
}

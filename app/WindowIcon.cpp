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

QIcon builtInIcon() {
  // PNGs drawn from the SVG at each size a desktop asks for: they need no SVG plugin, which is
  // only recommended.
  QIcon icon;
  for (const int size : {TIVOLAN_ICON_SIZES}) {
    icon.addFile(QStringLiteral(":/icons/%1/tivolan.png").arg(size), QSize(size, size));
  }
  return icon;
}

QIcon panelIcon() {
  // The theme's icon when it has one, decided as QIcon::fromTheme(name, fallback) decides; the
  // built-in icon is read only when the theme has none: decoding its eight pictures for nothing
  // was over a quarter of the icon's set-up.
  QIcon themed = QIcon::fromTheme(QStringLiteral("tivolan"));
  if (themed.isNull() || themed.availableSizes().isEmpty()) {
    return builtInIcon();
  }
  return themed;
}

void setPanelIconAfterFirstPaint(QApplication* application) {
  new IconAfterFirstPaint(application);
}

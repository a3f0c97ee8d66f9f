#include "app/WindowIcon.h"

QIcon panelIcon() {
  // Drawn by Qt's SVG icon engine (package libqt6svg6), for the theme's icon and for this one.
  return QIcon::fromTheme(QStringLiteral("tivolan"), QIcon(QStringLiteral(":/icons/tivolan.svg")));
}

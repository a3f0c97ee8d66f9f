// The application's style: the platform's own, except for the icon of the menu bar's extension
// button ("more entries"), which it draws itself. Qt's style loads that icon from image files,
// and finding the reader for them loads every image-format plugin (GIF, ICO, JPEG and libjpeg),
// which costs start-up time and 1.5 MiB of memory for a button the panel's three menu entries
// never need.
#pragma once

#include <QProxyStyle>

class PanelStyle : public QProxyStyle {
 public:
  PanelStyle();

  QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption* option = nullptr,
                     const QWidget* widget = nullptr) const override;
};

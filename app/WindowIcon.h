// The program's icon for its windows: X11 task bars and window lists show it (_NET_WM_ICON).
#pragma once

#include <QIcon>

class QApplication;

// The desktop's icon theme's "tivolan", which the package installs, so that a theme may restyle
// it; the icon built into the program when the theme has none (a run from the build tree).
QIcon panelIcon();

// The icon built into the program, at every size the package installs.
QIcon builtInIcon();

// Gives application's windows panelIcon() as soon as the first window has painted. Finding the
// theme's icon and drawing the SVG take a tenth of the program's start-up; nobody sees the icon
// before the window anyway.
void setPanelIconAfterFirstPaint(QApplication* application);

// The program's icon for its windows: X11 task bars and window lists show it (_NET_WM_ICON).
#pragma once

#include <QIcon>

// The desktop's icon theme's "tivolan", which the package installs, so that a theme may restyle
// it; the icon built into the program when the theme has none (a run from the build tree).
QIcon panelIcon();

// Disabled texts that stay readable.
//
// Without a generator every control of the window is disabled, and that is the first screen
// every user sees. Common themes draw disabled text barely apart from the window (Qt's own light
// palette: about 1.6:1), which is hard to read for many. The window keeps the theme's disabled
// look, but moves each disabled text colour towards the enabled one until it stands at least 3:1
// from its background (WCAG's minimum for text that need not be read at length); the enabled
// text stays far stronger, so a disabled control still looks disabled.
#pragma once

#include <QColor>

class QWidget;

inline constexpr double MinimumDisabledTextContrast = 3.0;

// WCAG 2's contrast ratio between two colours, from 1 (the same) to 21 (black on white).
double contrastRatio(const QColor& a, const QColor& b);

// disabled itself when it stands MinimumDisabledTextContrast from background; otherwise the
// nearest colour on the way from disabled to enabled that does.
QColor readableDisabledColour(const QColor& disabled, const QColor& enabled,
                              const QColor& background);

// Gives window's palette readable disabled window and button texts, now and whenever the
// application's palette changes (a theme switch).
void keepDisabledTextReadable(QWidget* window);

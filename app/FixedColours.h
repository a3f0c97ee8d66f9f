// The colours the window's design fixes, each set together with the text colour drawn on it.
//
// A fixed background alone takes its text colour from the desktop's palette: under a dark theme
// that is near-white, unreadable on lime, red or silver. So every fixed background here comes
// with a text colour chosen for it (WCAG contrast at least 4.5:1).
#pragma once

#include <QColor>

#include "app/Colors.h"

class QWidget;

// Text on the detection label, on lime (15.3:1) and on red (5.3:1).
inline const QColor& DetectionLabelTextColor = clBlack;
// Text of a disabled numeric field on its silver background (5.7:1).
inline const QColor DisabledFieldTextColor{64, 64, 64};

// Fills widget with background and draws its text in text, whatever the palette's colour group.
void setFixedColours(QWidget* widget, const QColor& background, const QColor& text);

// The detection label's colours for the detection flag: text on lime or on red.
void showDetectionColours(QWidget* label, bool detected);

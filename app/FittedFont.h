// A fixed box keeps its texts whole in whatever font the system gives.
//
// The window is laid out in pixels for Tahoma; where Tahoma is missing (fonts-wine not installed,
// a build from source) the font the system falls back to is often wider, and a text that filled
// its box in Tahoma is cut at both ends. The box keeps its size; the font gives way instead.
#pragma once

#include <QFont>
#include <QStringList>

class QLabel;

// The font nearest to font in which each of texts fits within width pixels: font itself when they
// fit; otherwise the first installed narrow family (Liberation Sans Narrow, DejaVu Sans
// Condensed, ...) at the same size and weight in which they fit; otherwise font at the largest
// pixel size at which they fit. Texts are measured in the font actually used, after the system's
// fallback.
QFont fontFittingWidth(const QFont& font, const QStringList& texts, int width);

// Gives label the font, from its own, in which every text it may show fits its width.
void fitLabelFont(QLabel* label, const QStringList& texts);

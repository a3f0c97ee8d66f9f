// The typeface of the window's design, Tahoma, taken for this program only.
//
// Debian ships a metric-compatible Tahoma with Wine (package fonts-wine), in a folder that
// fontconfig does not scan. The program loads its two faces as application fonts, so that
// "Tahoma" means them in this process and in no other; without them the window falls back to the
// system's sans-serif, with the same layout.
#pragma once

#include <QList>
#include <QStringList>

// Where Debian's fonts-wine puts its Tahoma faces.
QStringList designFontFiles();

// Adds the faces in files that exist as application fonts; returns the ids QFontDatabase gave
// those it added. Needs the application object; a missing or unreadable file is skipped without
// a message.
QList<int> loadDesignFonts(const QStringList& files = designFontFiles());

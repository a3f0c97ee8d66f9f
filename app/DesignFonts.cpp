#include "app/DesignFonts.h"

#include <QFile>
#include <QFontDatabase>

QStringList designFontFiles() {
  return {QStringLiteral("/usr/share/wine/fonts/tahoma.ttf"),
          QStringLiteral("/usr/share/wine/fonts/tahomabd.ttf")};
}

QList<int> loadDesignFonts(const QStringList& files) {
  QList<int> added;
  for (const QString& file : files) {
    // Asked first: Qt warns on the standard error about a file it cannot open.
    const int id = QFile::exists(file) ? QFontDatabase::addApplicationFont(file) : -1;
    if (id != -1) {
      added.append(id);
    }
  }
  return added;
}

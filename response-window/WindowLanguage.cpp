#include "response-window/WindowLanguage.h"

#include <QCoreApplication>
#include <QLibraryInfo>

WindowLanguage::WindowLanguage(const QLocale& locale) {
  // English is the language the texts are written in: no translator, whatever Qt finds.
  if (locale.language() == QLocale::English || locale.language() == QLocale::C) {
    return;
  }
  if (ours_.load(locale, "tivolan-response", "_", ":/i18n")) {
    ours_installed_ = QCoreApplication::installTranslator(&ours_);
  }
  // Only with ours: a window half in English and half in the user's language reads worse than
  // one in English.
  if (ours_installed_ &&
      qt_.load(locale, "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    qt_installed_ = QCoreApplication::installTranslator(&qt_);
  }
}

WindowLanguage::~WindowLanguage() {
  if (qt_installed_) {
    QCoreApplication::removeTranslator(&qt_);
  }
  if (ours_installed_) {
    QCoreApplication::removeTranslator(&ours_);
  }
}

QString windowNumber(double value, int decimals) {
  QLocale locale;
  locale.setNumberOptions(QLocale::OmitGroupSeparator);
  return locale.toString(value, 'f', decimals);
}

// Sets the user's locale for one test and puts the previous one back afterwards.
#pragma once

#include <QLocale>

class LocaleGuard {
 public:
  explicit LocaleGuard(const QLocale& locale) : previous_(QLocale()) {
    QLocale::setDefault(locale);
  }
  ~LocaleGuard() { QLocale::setDefault(previous_); }
  LocaleGuard(const LocaleGuard&) = delete;
  LocaleGuard& operator=(const LocaleGuard&) = delete;

 private:
  QLocale previous_;
};

inline const QLocale EnglishUs(QLocale::English, QLocale::UnitedStates);
inline const QLocale FrenchFrance(QLocale::French, QLocale::France);

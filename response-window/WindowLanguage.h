// The window's texts in the user's language: French where the locale is French, English (the
// texts as written) otherwise, through Qt's translators — ours, and Qt's own for its dialogs'
// buttons where the system has them. Installed for as long as the object lives.
#pragma once

#include <QLocale>
#include <QString>
#include <QTranslator>

class WindowLanguage {
 public:
  explicit WindowLanguage(const QLocale& locale);
  ~WindowLanguage();
  WindowLanguage(const WindowLanguage&) = delete;
  WindowLanguage& operator=(const WindowLanguage&) = delete;

  // Whether the window's own texts are translated for the locale (false: English).
  bool translated() const { return ours_installed_; }

 private:
  QTranslator ours_;
  QTranslator qt_;
  bool ours_installed_ = false;
  bool qt_installed_ = false;
};

// A number as the window writes it: the locale's decimal sign (9999,983 in French), no group
// separator, so that it reads as the spin boxes show their values.
QString windowNumber(double value, int decimals);

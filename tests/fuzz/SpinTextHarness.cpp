#include "tests/fuzz/SpinTextHarness.h"

#include <QLineEdit>
#include <QLocale>
#include <QString>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

#include "app/FloatSpinEdit.h"
#include "tests/fuzz/InputReader.h"

namespace fuzz {
namespace {

// The window's users: no locale, English (United States), French (France), German (Germany).
const std::array<QLocale, 4> Locales = {
    QLocale::c(),
    QLocale(QLocale::English, QLocale::UnitedStates),
    QLocale(QLocale::French, QLocale::France),
    QLocale(QLocale::German, QLocale::Germany),
};

// Longer digit runs could leave the double range; the plain-number oracle stays clear of that.
constexpr qsizetype MaxOracleDigits = 30;
// Room for any finite double in fixed notation with one decimal (309 digits, sign, point, decimal).
constexpr std::size_t FixedNotationChars = 400;

// Puts the user's locale back when a check ends, so a test that replays inputs leaves none behind.
class DefaultLocaleScope {
 public:
  explicit DefaultLocaleScope(const QLocale& locale) : previous_(QLocale()) {
    QLocale::setDefault(locale);
  }
  ~DefaultLocaleScope() { QLocale::setDefault(previous_); }
  DefaultLocaleScope(const DefaultLocaleScope&) = delete;
  DefaultLocaleScope& operator=(const DefaultLocaleScope&) = delete;

 private:
  QLocale previous_;
};

std::string show(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

bool sameBits(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

std::optional<double> fromCText(const std::string& text) {
  double value = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

qsizetype leadingDigits(const QString& text, qsizetype from) {
  qsizetype at = from;
  while (at < text.size() && text[at] >= u'0' && text[at] <= u'9') {
    ++at;
  }
  return at - from;
}

// A plain number in locale: an optional sign, 1 to 30 digits, and optionally the locale's decimal
// separator followed by 1 to 30 digits. Written in C notation for from_chars, which is no part of
// Qt and knows no locale; nothing when the text is not of that form.
std::optional<std::string> plainNumberInC(const QString& text, const QLocale& locale) {
  std::string c;
  qsizetype at = 0;
  if (text.startsWith(locale.negativeSign()) || text.startsWith(u'-')) {
    c += '-';
    at += text.startsWith(locale.negativeSign()) ? locale.negativeSign().size() : 1;
  } else if (text.startsWith(locale.positiveSign()) || text.startsWith(u'+')) {
    at += text.startsWith(locale.positiveSign()) ? locale.positiveSign().size() : 1;
  }
  const qsizetype whole = leadingDigits(text, at);
  if (whole == 0 || whole > MaxOracleDigits) {
    return std::nullopt;
  }
  c += text.mid(at, whole).toStdString();
  at += whole;
  if (at == text.size()) {
    return c;
  }
  const QString point = locale.decimalPoint();
  if (text.mid(at, point.size()) != point) {
    return std::nullopt;
  }
  at += point.size();
  const qsizetype fraction = leadingDigits(text, at);
  if (fraction == 0 || fraction > MaxOracleDigits || at + fraction != text.size()) {
    return std::nullopt;
  }
  return c + "." + text.mid(at, fraction).toStdString();
}

}  // namespace

SpinTextHarness::SpinTextHarness() : field_(std::make_unique<FloatSpinEdit>()) {}

SpinTextHarness::~SpinTextHarness() = default;

Verdict SpinTextHarness::check(std::span<const std::uint8_t> input) {
  InputReader reader(input);
  const QLocale& locale = Locales[reader.byte() % Locales.size()];
  const DefaultLocaleScope localeScope(locale);
  const auto utf8 = reader.rest();
  field_->lineEdit()->setText(
      QString::fromUtf8(reinterpret_cast<const char*>(utf8.data()), std::ssize(utf8)));

  // What the field holds, which is what it reads (a line edit may drop some characters).
  const QString text = field_->text();
  const QString trimmed = text.trimmed();
  const double value = field_->FloatValue();
  // Described only when something is wrong: formatting every input would slow the run down.
  const auto call = [&] {
    return "FloatValue() of \"" + text.toStdString() + "\" in " + locale.name().toStdString() +
           " gave " + show(value);
  };

  if (!std::isfinite(value)) {
    return call() + ", which is not finite";
  }
  if (trimmed.isEmpty()) {
    return sameBits(value, 0.0) ? Verdict{} : call() + " for a blank text";
  }
  QLocale reading = locale;
  reading.setNumberOptions(QLocale::RejectGroupSeparator);
  bool isNumber = false;
  const double qtValue = reading.toDouble(trimmed, &isNumber);
  const double expected = isNumber && std::isfinite(qtValue) ? qtValue : 0.0;
  if (!sameBits(value, expected)) {
    return call() + ", QLocale reads " + show(expected);
  }
  if (const auto plain = plainNumberInC(trimmed, locale)) {
    const auto nearest = fromCText(*plain);
    if (!nearest || !sameBits(value, *nearest)) {
      return call() + ", the plain number " + *plain + " is " +
             (nearest ? show(*nearest) : std::string("unreadable"));
    }
  }

  // The text shown for the value reads back as the value rounded to one decimal.
  std::array<char, FixedNotationChars> digits{};
  const auto rounded = std::to_chars(digits.data(), digits.data() + digits.size(), value,
                                     std::chars_format::fixed, 1);
  const auto oneDecimal =
      fromCText(rounded.ec == std::errc{} ? std::string(digits.data(), rounded.ptr) : "");
  const QString shown = FloatSpinEdit::formatValue(value);
  field_->lineEdit()->setText(shown);
  const double reread = field_->FloatValue();
  if (!oneDecimal || reread != *oneDecimal) {
    return call() + "; its text \"" + shown.toStdString() + "\" reads back as " + show(reread);
  }
  return {};
}

}  // namespace fuzz

#include "app/FloatSpinEdit.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QToolButton>
#include <QValidator>
#include <QWheelEvent>
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/Colors.h"
#include "app/FixedColours.h"
#include "app/FloatSpinEditAccessible.h"

namespace {

// Sizes are pixels, like every position of the window's fixed layout, so they are given as
// pixel heights: 20 pt and 8 pt at 96 dots per inch.
const QString FieldFontFamily = QStringLiteral("Courier New");
constexpr int FieldFontPixels = 27;
const QString CaptionFontFamily = QStringLiteral("Tahoma");
constexpr int CaptionFontPixels = 11;

constexpr int ShownDecimals = 1;
constexpr int SpinButtonWidth = 32;
constexpr int CaptionGap = 4;
// One notch of a standard mouse wheel, in QWheelEvent::angleDelta() units.
constexpr int WheelNotch = 120;

// Accepts only what can be part of a number in the user's locale: digits, the decimal
// separator and a sign. Whether the result reads as a number is FloatValue()'s business.
class NumberCharsValidator : public QValidator {
 public:
  using QValidator::QValidator;

  State validate(QString& input, int& /*pos*/) const override {
    // Digits and the ASCII signs need no locale. Its marks are asked only for the other
    // characters, the decimal separator first: each mark costs a query of the system's locale,
    // and every text the window writes is validated.
    std::optional<QLocale> locale;
    std::optional<QString> point;
    std::optional<QString> signs;
    const bool allAllowed = std::all_of(input.cbegin(), input.cend(), [&](QChar c) {
      if ((c >= u'0' && c <= u'9') || c == u'-' || c == u'+') {
        return true;
      }
      if (!locale) {
        locale.emplace();
      }
      if (!point) {
        point = locale->decimalPoint();
      }
      if (point->contains(c)) {
        return true;
      }
      if (!signs) {
        signs = locale->negativeSign() + locale->positiveSign();
      }
      return signs->contains(c);
    });
    return allAllowed ? Acceptable : Invalid;
  }
};

// Focus that leaves with the whole window, or for a context menu, has not moved within the
// window: the field keeps its look and its text.
bool focusMovedWithinWindow(const QFocusEvent* event) {
  return event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason;
}

// Room for any finite double in fixed notation with one decimal (309 digits, sign, point, decimal).
constexpr std::size_t FixedNotationChars = 400;

// A value with one decimal in C notation, as the field shows it before the locale's marks are
// put in: std::to_chars rounds the exact binary value and sends halves to the even neighbour,
// which QLocale::toString does not. A value that rounds to zero shows no sign.
class OneDecimal {
 public:
  explicit OneDecimal(double value) {
    const auto [end, error] = std::to_chars(chars_.data(), chars_.data() + chars_.size(), value,
                                            std::chars_format::fixed, ShownDecimals);
    if (error != std::errc{}) {
      constexpr std::string_view Zero = "0.0";
      size_ = std::ranges::copy(Zero, chars_.begin()).out - chars_.begin();
      return;
    }
    size_ = static_cast<std::size_t>(end - chars_.data());
    const auto allZero = [](const char* from, const char* to) {
      return std::all_of(from, to, [](char c) { return c == '0' || c == '.'; });
    };
    if (negative() && allZero(chars_.data() + 1, end)) {
      std::copy(chars_.data() + 1, end, chars_.data());
      --size_;
    }
  }

  std::string_view chars() const { return {chars_.data(), size_}; }
  bool negative() const { return size_ > 0 && chars_[0] == '-'; }

  // The text in locale, whose decimal separator is decimalPoint.
  QString localized(const QLocale& locale, const QString& decimalPoint) const {
    QString text = QString::fromLatin1(chars_.data(), static_cast<qsizetype>(size_));
    text.replace(u'.', decimalPoint);
    // Each mark asked of the locale costs a query of the system's locale: the sign is asked only
    // when there is one.
    if (negative()) {
      text.replace(0, 1, locale.negativeSign());
    }
    return text;
  }

  // What the localized text reads as, when that is known without reading it: a finite value
  // without a sign, which every locale reads back as written. A sign is left to the parse: some
  // locales write theirs with a direction mark that their own parse refuses.
  std::optional<double> unsignedValue() const {
    if (negative()) {
      return std::nullopt;
    }
    double value = 0.0;
    const auto [end, error] = std::from_chars(chars_.data(), chars_.data() + size_, value);
    if (error != std::errc{} || end != chars_.data() + size_ || !std::isfinite(value)) {
      return std::nullopt;
    }
    return value;
  }

 private:
  std::array<char, FixedNotationChars> chars_{};
  std::size_t size_ = 0;
};

}  // namespace

FloatSpinEdit::FloatSpinEdit(QWidget* parent)
    : QFrame(parent),
      edit_(new QLineEdit(this)),
      upButton_(new QToolButton(this)),
      downButton_(new QToolButton(this)),
      caption_(new QLabel(parent)) {
  // Before anything asks: the edit is announced as the field's spin button.
  installFloatSpinEditAccessibility();
  setFrameStyle(QFrame::Box | QFrame::Plain);
  setLineWidth(1);

  QFont fieldFont(FieldFontFamily);
  fieldFont.setPixelSize(FieldFontPixels);
  fieldFont.setBold(true);
  edit_->setFont(fieldFont);
  edit_->setFrame(false);
  edit_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  edit_->setAutoFillBackground(true);
  edit_->setValidator(new NumberCharsValidator(edit_));
  edit_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  setFloatValue(0.0);
  edit_->installEventFilter(this);
  setFocusProxy(edit_);
  setFocusPolicy(edit_->focusPolicy());

  for (QToolButton* button : {upButton_, downButton_}) {
    button->installEventFilter(this);
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoRepeat(true);
  }
  upButton_->setArrowType(Qt::UpArrow);
  downButton_->setArrowType(Qt::DownArrow);
  connect(upButton_, &QToolButton::clicked, this, [this] { stepBy(1); });
  connect(downButton_, &QToolButton::clicked, this, [this] { stepBy(-1); });

  QFont captionFont(CaptionFontFamily);
  captionFont.setPixelSize(CaptionFontPixels);
  caption_->setFont(captionFont);
  caption_->setTextFormat(Qt::PlainText);
  // The caption labels the edit, which takes the field's focus: screen readers say it with it.
  caption_->setBuddy(edit_);
  caption_->setVisible(parent != nullptr);

  showFocusedLook(false);
  // Connected last: building the field is no change of its text.
  connect(edit_, &QLineEdit::textChanged, this, &FloatSpinEdit::changed);
}

FloatSpinEdit::~FloatSpinEdit() {
  // The parts outlive this destructor by a little; what they do then is no business of ours.
  for (QObject* part : std::initializer_list<QObject*>{edit_, upButton_, downButton_}) {
    part->removeEventFilter(this);
  }
  disconnect(edit_, nullptr, this, nullptr);
  delete caption_;
}

double FloatSpinEdit::FloatValue() const {
  if (const WrittenText* written = writtenTextShown()) {
    return written->value;
  }
  const QString text = edit_->text().trimmed();
  if (text.isEmpty()) {
    return 0.0;
  }
  QLocale locale;
  locale.setNumberOptions(QLocale::RejectGroupSeparator);
  bool isNumber = false;
  const double value = locale.toDouble(text, &isNumber);
  // QLocale also reads "inf" and "nan"; neither is a frequency, a phase or a level.
  return isNumber && std::isfinite(value) ? value : 0.0;
}

void FloatSpinEdit::setFloatValue(double value) {
  const OneDecimal shown(value);
  const QLocale locale;
  QString decimalPoint = locale.decimalPoint();
  const QString text = shown.localized(locale, decimalPoint);
  // Known before the text is set: the handlers of changed() may read the value.
  if (const auto readsAs = shown.unsignedValue()) {
    lastWritten_ = WrittenText{text, std::move(decimalPoint), std::string(shown.chars()), *readsAs};
  } else {
    lastWritten_.reset();
  }
  if (text != edit_->text()) {
    edit_->setText(text);
  }
}

bool FloatSpinEdit::shows(double value) const {
  const OneDecimal wanted(value);
  if (const WrittenText* written = writtenTextShown()) {
    // The text is one that this field wrote: it shows value if value rounds as what it wrote.
    return wanted.chars() == written->digits;
  }
  const QLocale locale;
  const QString text = wanted.localized(locale, locale.decimalPoint());
  return edit_->text() == text || formatValue(FloatValue()) == text;
}

const FloatSpinEdit::WrittenText* FloatSpinEdit::writtenTextShown() const {
  if (!lastWritten_ || edit_->text() != lastWritten_->text ||
      QLocale().decimalPoint() != lastWritten_->decimalPoint) {
    return nullptr;
  }
  return &*lastWritten_;
}

QString FloatSpinEdit::text() const {
  return edit_->text();
}

void FloatSpinEdit::setFloatRange(double minValue, double maxValue) {
  minFloatValue_ = minValue;
  maxFloatValue_ = maxValue;
}

QString FloatSpinEdit::caption() const {
  return caption_ ? caption_->text() : QString();
}

void FloatSpinEdit::setCaption(const QString& caption) {
  if (caption_) {
    caption_->setText(caption);
    placeCaption();
  }
}

void FloatSpinEdit::stepBy(int steps) {
  addToValue(steps * increment_);
}

void FloatSpinEdit::pageStepBy(int pages) {
  addToValue(pages * pageIncrement_);
}

QString FloatSpinEdit::formatValue(double value) {
  const QLocale locale;
  return OneDecimal(value).localized(locale, locale.decimalPoint());
}

bool FloatSpinEdit::eventFilter(QObject* watched, QEvent* event) {
  // The wheel may turn over any of the parts; it steps the field as a whole.
  if (event->type() == QEvent::Wheel) {
    if (isEnabled()) {
      turnWheel(static_cast<QWheelEvent*>(event));
      return true;
    }
    return false;
  }
  if (watched == edit_) {
    switch (event->type()) {
      case QEvent::KeyPress:
        return handleEditKey(static_cast<QKeyEvent*>(event)->key());
      case QEvent::FocusIn:
        showFocusedLook(true);
        break;
      case QEvent::FocusOut:
        if (focusMovedWithinWindow(static_cast<QFocusEvent*>(event))) {
          showFocusedLook(false);
          reformatText();
        }
        break;
      default:
        break;
    }
  }
  return QFrame::eventFilter(watched, event);
}

bool FloatSpinEdit::handleEditKey(int key) {
  switch (key) {
    case Qt::Key_Up:
      stepBy(1);
      return true;
    case Qt::Key_Down:
      stepBy(-1);
      return true;
    case Qt::Key_PageUp:
      pageStepBy(1);
      return true;
    case Qt::Key_PageDown:
      pageStepBy(-1);
      return true;
    default:
      return false;
  }
}

bool FloatSpinEdit::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::ParentChange:
      followParent();
      break;
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
      if (caption_ && caption_->parentWidget() != nullptr) {
        caption_->setVisible(!isHidden());
      }
      break;
    default:
      break;
  }
  return QFrame::event(event);
}

void FloatSpinEdit::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange && caption_) {
    // The spin buttons are children and follow by themselves; the caption is a sibling.
    caption_->setEnabled(isEnabled());
  }
  QFrame::changeEvent(event);
}

void FloatSpinEdit::moveEvent(QMoveEvent* event) {
  QFrame::moveEvent(event);
  placeCaption();
}

void FloatSpinEdit::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  placeParts();
}

void FloatSpinEdit::wheelEvent(QWheelEvent* event) {
  if (!isEnabled()) {
    event->ignore();
    return;
  }
  turnWheel(event);
}

void FloatSpinEdit::turnWheel(QWheelEvent* event) {
  wheelRemainder_ += event->angleDelta().y();
  const int notches = wheelRemainder_ / WheelNotch;
  wheelRemainder_ -= notches * WheelNotch;
  if (notches != 0) {
    stepBy(notches);
  }
  event->accept();
}

void FloatSpinEdit::addToValue(double delta) {
  setFloatValue(FloatValue() + delta);
}

void FloatSpinEdit::showFocusedLook(bool focused) {
  // Focused, the field looks like any edit of the system; otherwise lime on black, and silver
  // while disabled (Qt picks the disabled group by itself).
  const QPalette system = QApplication::palette(edit_);
  QPalette look = palette();
  for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    look.setColor(group, QPalette::Base, focused ? system.color(group, QPalette::Base) : clBlack);
    look.setColor(group, QPalette::Text, focused ? system.color(group, QPalette::Text) : clLime);
  }
  look.setColor(QPalette::Disabled, QPalette::Base, clSilver);
  look.setColor(QPalette::Disabled, QPalette::Text, DisabledFieldTextColor);
  setPalette(look);
}

void FloatSpinEdit::reformatText() {
  if (!edit_->text().trimmed().isEmpty()) {
    setFloatValue(FloatValue());
  }
}

void FloatSpinEdit::placeParts() {
  const QRect inner = contentsRect();
  const int upHeight = inner.height() / 2;
  edit_->setGeometry(inner.x(), inner.y(), inner.width() - SpinButtonWidth, inner.height());
  upButton_->setGeometry(inner.right() + 1 - SpinButtonWidth, inner.y(), SpinButtonWidth, upHeight);
  downButton_->setGeometry(inner.right() + 1 - SpinButtonWidth, inner.y() + upHeight,
                           SpinButtonWidth, inner.height() - upHeight);
}

void FloatSpinEdit::placeCaption() {
  if (!caption_) {
    return;
  }
  const QSize size = caption_->sizeHint();
  caption_->setGeometry(x(), y() - CaptionGap - size.height(), size.width(), size.height());
}

void FloatSpinEdit::followParent() {
  if (!caption_) {
    return;
  }
  QWidget* parent = parentWidget();
  caption_->setParent(parent);
  placeCaption();
  caption_->setVisible(parent != nullptr && !isHidden());
}

#include "app/FloatSpinEditAccessible.h"

#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>

#include "app/FloatSpinEdit.h"

namespace {

class FloatSpinEditAccessible final : public QAccessibleWidget,
                                      public QAccessibleValueInterface,
                                      public QAccessibleTextInterface,
                                      public QAccessibleEditableTextInterface {
 public:
  FloatSpinEditAccessible(QLineEdit* edit, FloatSpinEdit* field)
      : QAccessibleWidget(edit, QAccessible::SpinBox), edit_(edit), field_(field) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    switch (type) {
      case QAccessible::ValueInterface:
        return static_cast<QAccessibleValueInterface*>(this);
      case QAccessible::TextInterface:
        return static_cast<QAccessibleTextInterface*>(this);
      case QAccessible::EditableTextInterface:
        return static_cast<QAccessibleEditableTextInterface*>(this);
      default:
        return QAccessibleWidget::interface_cast(type);
    }
  }

  QString text(QAccessible::Text t) const override {
    return t == QAccessible::Value ? edit_->text() : QAccessibleWidget::text(t);
  }
  void setText(QAccessible::Text t, const QString& text) override {
    if (t == QAccessible::Value) {
      edit_->setText(text);
    } else {
      QAccessibleWidget::setText(t, text);
    }
  }
  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.editable = !edit_->isReadOnly();
    state.readOnly = edit_->isReadOnly();
    state.selectableText = true;
    return state;
  }

  // --- The value: what the text says, in the field's range and steps.
  QVariant currentValue() const override { return field_->FloatValue(); }
  void setCurrentValue(const QVariant& value) override { field_->setFloatValue(value.toDouble()); }
  QVariant maximumValue() const override { return field_->maxFloatValue(); }
  QVariant minimumValue() const override { return field_->minFloatValue(); }
  QVariant minimumStepSize() const override { return field_->increment(); }

  // --- The text, with caret and selection, as the edit holds them.
  void selection(int selectionIndex, int* startOffset, int* endOffset) const override {
    *startOffset = *endOffset = 0;
    if (selectionIndex == 0 && edit_->hasSelectedText()) {
      *startOffset = edit_->selectionStart();
      *endOffset = edit_->selectionEnd();
    }
  }
  int selectionCount() const override { return edit_->hasSelectedText() ? 1 : 0; }
  void addSelection(int startOffset, int endOffset) override {
    setSelection(0, startOffset, endOffset);
  }
  void removeSelection(int selectionIndex) override {
    if (selectionIndex == 0) {
      edit_->deselect();
    }
  }
  void setSelection(int selectionIndex, int startOffset, int endOffset) override {
    if (selectionIndex == 0) {
      edit_->setSelection(startOffset, endOffset - startOffset);
    }
  }
  int cursorPosition() const override { return edit_->cursorPosition(); }
  void setCursorPosition(int position) override { edit_->setCursorPosition(position); }
  QString text(int startOffset, int endOffset) const override {
    return edit_->text().mid(startOffset, endOffset - startOffset);
  }
  int characterCount() const override { return int(edit_->text().size()); }
  QRect characterRect(int offset) const override {
    // The text is drawn right-aligned in the edit's text area, without scrolling: the field is
    // wide enough for any value it holds.
    const QString text = edit_->text();
    if (offset < 0 || offset >= text.size()) {
      return {};
    }
    const QFontMetrics metrics(edit_->font());
    const QRect area = textArea();
    const int left = area.right() - metrics.horizontalAdvance(text) +
                     metrics.horizontalAdvance(text.left(offset));
    const QRect local(left, area.top(), metrics.horizontalAdvance(text.at(offset)), area.height());
    return QRect(edit_->mapToGlobal(local.topLeft()), local.size());
  }
  int offsetAtPoint(const QPoint& point) const override {
    return edit_->cursorPositionAt(edit_->mapFromGlobal(point));
  }
  void scrollToSubstring(int /*startIndex*/, int /*endIndex*/) override {}
  QString attributes(int /*offset*/, int* startOffset, int* endOffset) const override {
    *startOffset = 0;
    *endOffset = characterCount();
    return {};
  }

  // --- Editing by the screen reader or an input method.
  void deleteText(int startOffset, int endOffset) override {
    edit_->setText(edit_->text().remove(startOffset, endOffset - startOffset));
  }
  void insertText(int offset, const QString& text) override {
    edit_->setText(edit_->text().insert(offset, text));
  }
  void replaceText(int startOffset, int endOffset, const QString& text) override {
    edit_->setText(edit_->text().replace(startOffset, endOffset - startOffset, text));
  }

 private:
  QRect textArea() const {
    QStyleOptionFrame option;
    option.initFrom(edit_);
    option.lineWidth = edit_->hasFrame() ? 1 : 0;
    return edit_->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit_);
  }

  QLineEdit* edit_;
  FloatSpinEdit* field_;
};

QAccessibleInterface* floatSpinEditEdit(const QString& className, QObject* object) {
  if (className != QLatin1String("QLineEdit")) {
    return nullptr;
  }
  auto* edit = static_cast<QLineEdit*>(object);
  auto* field = qobject_cast<FloatSpinEdit*>(edit->parent());
  if (field == nullptr || field->lineEdit() != edit) {
    return nullptr;
  }
  return new FloatSpinEditAccessible(edit, field);
}

}  // namespace

void installFloatSpinEditAccessibility() {
  static const bool installed = [] {
    QAccessible::installFactory(floatSpinEditEdit);
    return true;
  }();
  (void)installed;
}

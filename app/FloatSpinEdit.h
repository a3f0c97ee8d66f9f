// A numeric field for a floating-point value shown with one decimal: a right-aligned edit with
// up and down buttons inside its right edge and a caption label above it.
//
// The field never limits what it holds. Its minimum and maximum are stored for whoever wants
// them, but typing, stepping and value writes are not clamped, and FloatValue() returns what
// the text says, also outside that range and below zero. Every change of the text, whatever
// its cause, raises changed() once.
#pragma once

#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QString>
#include <optional>
#include <string>

class QLineEdit;
class QToolButton;

class FloatSpinEdit : public QFrame {
  Q_OBJECT

 public:
  explicit FloatSpinEdit(QWidget* parent = nullptr);
  ~FloatSpinEdit() override;

  // The value the text says, read with the user's decimal separator. Empty text (after
  // trimming blanks) and text that does not read as a number give 0.0.
  double FloatValue() const;
  // Replaces the text by value with one decimal. Raises changed() only when the text changes.
  void setFloatValue(double value);
  // Whether the text already reads as value at the shown precision: what setFloatValue(value)
  // would write, or a text of the same value ("2" for 2.0).
  bool shows(double value) const;
  QString text() const;

  // The nominal range. Stored only: nothing in the field enforces it.
  double minFloatValue() const { return minFloatValue_; }
  double maxFloatValue() const { return maxFloatValue_; }
  void setFloatRange(double minValue, double maxValue);

  // What one step (arrow keys, spin buttons, wheel notch) and one page step (Page Up/Down) add.
  double increment() const { return increment_; }
  void setIncrement(double increment) { increment_ = increment; }
  double pageIncrement() const { return pageIncrement_; }
  void setPageIncrement(double pageIncrement) { pageIncrement_ = pageIncrement; }

  QString caption() const;
  void setCaption(const QString& caption);

  // Adds steps increments (pages page increments) to the value; negative values go down.
  void stepBy(int steps);
  void pageStepBy(int pages);

  // value with one decimal in the user's locale, halves to the even neighbour, no thousands
  // separator.
  static QString formatValue(double value);

  // The parts, for whoever needs to reach them directly (tests drive them with real events).
  QLabel* captionLabel() const { return caption_; }
  QLineEdit* lineEdit() const { return edit_; }
  QToolButton* upButton() const { return upButton_; }
  QToolButton* downButton() const { return downButton_; }

 signals:
  // The field's OnChange event: once for every change of the text, whatever caused it.
  void changed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool event(QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  void addToValue(double delta);
  bool handleEditKey(int key);
  void turnWheel(QWheelEvent* event);
  void showFocusedLook(bool focused);
  void reformatText();
  void placeParts();
  void placeCaption();
  void followParent();

  QLineEdit* edit_ = nullptr;
  QToolButton* upButton_ = nullptr;
  QToolButton* downButton_ = nullptr;
  // The caption lives beside the field, in the field's parent, so it can sit above it. It
  // can be gone already when the parent deletes its children before the field.
  QPointer<QLabel> caption_;
  double minFloatValue_ = 0.0;
  double maxFloatValue_ = 0.0;
  double increment_ = 0.1;
  double pageIncrement_ = 1.0;
  // Wheel movement not yet worth a whole notch (high-resolution wheels and touchpads).
  int wheelRemainder_ = 0;
  // The text that setFloatValue() last wrote and the value it reads as, kept with the decimal
  // separator it was written with. While the text and the separator are still those, the value
  // is known without reading the text: a field that a program writes thousands of times a
  // second would otherwise spend most of that time in a locale parse.
  struct WrittenText {
    QString text;
    QString decimalPoint;
    std::string digits;  // the text before the locale's marks went in, as "1234.5"
    double value = 0.0;
  };
  std::optional<WrittenText> lastWritten_;
  // The last written text while the field still shows it in a locale with its separator.
  const WrittenText* writtenTextShown() const;
};

// The float spin edit on its own, driven with real key, mouse and wheel events.
#include "app/FloatSpinEdit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "app/Colors.h"
#include "tests/app/LocaleGuard.h"
#include "tests/app/QtPrinters.h"
#include "tests/app/UserActions.h"

namespace {

constexpr int WheelNotch = 120;

// A window with the field under test and a second field for the focus to move to.
struct SpinHost {
  QWidget window;
  FloatSpinEdit* field = new FloatSpinEdit(&window);
  FloatSpinEdit* other = new FloatSpinEdit(&window);
  // FloatValue() and the text, read at each change event.
  std::vector<double> valuesAtChanges;
  QStringList textsAtChanges;

  explicit SpinHost(const QString& startText) {
    window.resize(240, 200);
    field->setGeometry(16, 40, 177, 39);
    field->setCaption(QStringLiteral("Fréquence (Hz)"));
    field->setFloatRange(0.1, 999999.9);
    other->setGeometry(16, 120, 177, 39);
    field->lineEdit()->setText(startText);
    QObject::connect(field, &FloatSpinEdit::changed, [this] {
      valuesAtChanges.push_back(field->FloatValue());
      textsAtChanges.append(field->text());
    });
  }
};

void turnWheel(QWidget* underCursor, int angleDelta) {
  const QPointF pos(underCursor->rect().center());
  QWheelEvent event(pos, underCursor->mapToGlobal(pos), QPoint(), QPoint(0, angleDelta),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(underCursor, &event);
}

using Action = std::function<void(FloatSpinEdit*)>;

void clickInto(FloatSpinEdit* field) {
  QTest::mouseClick(field->lineEdit(), Qt::LeftButton);
}

Action typeOverAll(const QString& keys) {
  return [keys](FloatSpinEdit* field) {
    clickInto(field);
    QTest::keyClick(field->lineEdit(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field->lineEdit(), keys);
  };
}

Action typeAtEnd(const QString& keys) {
  return [keys](FloatSpinEdit* field) {
    clickInto(field);
    QTest::keyClick(field->lineEdit(), Qt::Key_End);
    QTest::keyClicks(field->lineEdit(), keys);
  };
}

Action pressKeys(std::vector<Qt::Key> keys) {
  return [keys](FloatSpinEdit* field) {
    clickInto(field);
    for (const Qt::Key key : keys) {
      QTest::keyClick(field->lineEdit(), key);
    }
  };
}

Action write(double value) {
  return [value](FloatSpinEdit* field) { field->setFloatValue(value); };
}

Action wheel(std::vector<int> angleDeltas) {
  return [angleDeltas](FloatSpinEdit* field) {
    for (const int delta : angleDeltas) {
      turnWheel(field->lineEdit(), delta);
    }
  };
}

Action clickSpinButton(bool up) {
  return [up](FloatSpinEdit* field) {
    QTest::mouseClick(up ? field->upButton() : field->downButton(), Qt::LeftButton);
  };
}

Action focusThenTabAway() {
  return [](FloatSpinEdit* field) {
    clickInto(field);
    QTest::keyClick(field->lineEdit(), Qt::Key_Tab);
  };
}

Action pasteOverAll(const QString& text) {
  return [text](FloatSpinEdit* field) {
    QGuiApplication::clipboard()->setText(text);
    clickInto(field);
    QTest::keyClick(field->lineEdit(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field->lineEdit(), Qt::Key_V, Qt::ControlModifier);
  };
}

struct SpinCase {
  const char* name;
  const QLocale& locale;
  QString startText;
  Action act;
  QString endText;
  std::vector<double> valuesAtChanges;
};

}  // namespace

TEST(FloatSpinEdit, BehavesAsTheTableSays) {
  const std::vector<SpinCase> cases = {
      // Typing and deleting: one change per character, each read as the text stands.
      {"typing 2 5 0 0 over the selected text",
       EnglishUs,
       "1000.0",
       typeOverAll("2500"),
       "2500",
       {2, 25, 250, 2500}},
      {"deleting every character",
       EnglishUs,
       "1.5",
       pressKeys({Qt::Key_End, Qt::Key_Backspace, Qt::Key_Backspace, Qt::Key_Backspace}),
       "",
       {1, 1, 0.0}},
      {"deleting the selected text reads 0.0",
       EnglishUs,
       "1000.0",
       [](FloatSpinEdit* field) {
         clickInto(field);
         QTest::keyClick(field->lineEdit(), Qt::Key_A, Qt::ControlModifier);
         QTest::keyClick(field->lineEdit(), Qt::Key_Delete);
       },
       "",
       {0.0}},
      {"a minus sign alone reads 0.0, then the number",
       EnglishUs,
       "",
       typeAtEnd("-12"),
       "-12",
       {0.0, -1, -12}},
      {"text that is no number reads 0.0", EnglishUs, "1", typeAtEnd("-"), "1-", {0.0}},
      {"a letter is refused", EnglishUs, "1000.0", typeAtEnd("a"), "1000.0", {}},
      {"a paste is one change", EnglishUs, "1000.0", pasteOverAll("123.5"), "123.5", {123.5}},
      // Value writes: one decimal, and an event only when the text changes.
      {"a write of the shown text raises nothing",
       EnglishUs,
       "1000.0",
       write(1000.0),
       "1000.0",
       {}},
      {"a write that rounds to the shown text raises nothing",
       EnglishUs,
       "1000.0",
       write(1000.04),
       "1000.0",
       {}},
      {"a write shows one decimal", EnglishUs, "1000.0", write(1234.567), "1234.6", {1234.6}},
      {"a write sends an exact half to the even neighbour",
       EnglishUs,
       "1000.0",
       write(0.25),
       "0.2",
       {0.2}},
      {"a write of a negative that rounds to zero shows no sign",
       EnglishUs,
       "1.0",
       write(-0.04),
       "0.0",
       {0.0}},
      // Steps: 0.1 by arrow keys, spin buttons and wheel; 1.0 by page keys.
      {"Up arrow adds 0.1", EnglishUs, "1000.0", pressKeys({Qt::Key_Up}), "1000.1", {1000.1}},
      {"Down arrow takes 0.1", EnglishUs, "1000.0", pressKeys({Qt::Key_Down}), "999.9", {999.9}},
      {"Page Up adds 1.0", EnglishUs, "1000.0", pressKeys({Qt::Key_PageUp}), "1001.0", {1001}},
      {"Page Down takes 1.0", EnglishUs, "1000.0", pressKeys({Qt::Key_PageDown}), "999.0", {999}},
      {"a step from typed text shows one decimal",
       EnglishUs,
       "12.34",
       pressKeys({Qt::Key_Up}),
       "12.4",
       {12.4}},
      {"the up button adds 0.1", EnglishUs, "1000.0", clickSpinButton(true), "1000.1", {1000.1}},
      {"the down button takes 0.1", EnglishUs, "1000.0", clickSpinButton(false), "999.9", {999.9}},
      {"a wheel notch up adds 0.1", EnglishUs, "1000.0", wheel({WheelNotch}), "1000.1", {1000.1}},
      {"a wheel notch down takes 0.1", EnglishUs, "1000.0", wheel({-WheelNotch}), "999.9", {999.9}},
      {"two notches in one turn are one change of 0.2",
       EnglishUs,
       "1000.0",
       wheel({2 * WheelNotch}),
       "1000.2",
       {1000.2}},
      {"half notches add up to one step",
       EnglishUs,
       "1000.0",
       wheel({WheelNotch / 2, WheelNotch / 2}),
       "1000.1",
       {1000.1}},
      // Losing the focus: a non-empty text is re-formatted to one decimal.
      {"leaving re-formats typed text", EnglishUs, "12.34", focusThenTabAway(), "12.3", {12.3}},
      {"leaving completes a whole number", EnglishUs, "5", focusThenTabAway(), "5.0", {5.0}},
      {"leaving turns a lone sign into 0.0", EnglishUs, "-", focusThenTabAway(), "0.0", {0.0}},
      {"leaving keeps an empty text empty", EnglishUs, "", focusThenTabAway(), "", {}},
      {"leaving a formatted text raises nothing",
       EnglishUs,
       "1000.0",
       focusThenTabAway(),
       "1000.0",
       {}},
      // The user's decimal separator.
      {"French reads a comma", FrenchFrance, "", typeAtEnd("2,5"), "2,5", {2, 2, 2.5}},
      {"French refuses a point", FrenchFrance, "1000,0", typeAtEnd("."), "1000,0", {}},
      {"French writes a comma", FrenchFrance, "1000,0", write(1234.567), "1234,6", {1234.6}},
      {"French steps with a comma",
       FrenchFrance,
       "1000,0",
       pressKeys({Qt::Key_Up}),
       "1000,1",
       {1000.1}},
      {"English refuses a comma", EnglishUs, "1000.0", typeAtEnd(","), "1000.0", {}},
      {"English reads a comma text as no number",
       EnglishUs,
       "2,5",
       pressKeys({Qt::Key_Up}),
       "0.1",
       {0.1}},
      {"a thousands separator makes no number",
       EnglishUs,
       "1,000.0",
       pressKeys({Qt::Key_Up}),
       "0.1",
       {0.1}},
      // The nominal range 0.1 .. 999 999.9 is stored, never enforced.
      {"typing beyond the maximum reads as typed",
       EnglishUs,
       "500000",
       typeAtEnd("0"),
       "5000000",
       {5000000}},
      {"a step below the minimum is not stopped",
       EnglishUs,
       "0.0",
       pressKeys({Qt::Key_Down}),
       "-0.1",
       {-0.1}},
      {"a write below the minimum stays as written",
       EnglishUs,
       "1000.0",
       write(-75.5),
       "-75.5",
       {-75.5}},
      {"a step beyond the maximum is not stopped",
       EnglishUs,
       "999999.9",
       pressKeys({Qt::Key_PageUp}),
       "1000000.9",
       {1000000.9}},
  };

  for (const SpinCase& row : cases) {
    SCOPED_TRACE(row.name);
    const LocaleGuard locale(row.locale);
    SpinHost host(row.startText);
    ASSERT_TRUE(showAndActivate(&host.window));

    row.act(host.field);

    EXPECT_EQ(host.field->text(), row.endText);
    EXPECT_EQ(host.valuesAtChanges, row.valuesAtChanges)
        << host.textsAtChanges.join(" | ").toStdString();
    EXPECT_DOUBLE_EQ(host.field->minFloatValue(), 0.1);
    EXPECT_DOUBLE_EQ(host.field->maxFloatValue(), 999999.9);
  }
}

namespace {

// What a text reads as by definition: the user's locale's parse, 0.0 for what is no finite number.
double readByTheLocale(const QString& text) {
  QLocale locale;
  locale.setNumberOptions(QLocale::RejectGroupSeparator);
  bool isNumber = false;
  const double value = locale.toDouble(text.trimmed(), &isNumber);
  return isNumber && std::isfinite(value) ? value : 0.0;
}

bool sameBits(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

const QLocale German(QLocale::German, QLocale::Germany);
// Writes its minus sign with a direction mark, which its own parse does not read.
const QLocale ArabicEgypt(QLocale::Arabic, QLocale::Egypt);

}  // namespace

// A field keeps the value it wrote beside its text; what it reads and whether it shows a value
// must be what its text says in the locale of the moment, as for a text set by hand.
TEST(FloatSpinEdit, AWrittenTextReadsAsItsTextSays) {
  const struct {
    const char* name;
    const QLocale& writtenIn;
    const QLocale& readIn;
    double value;
  } cases[] = {
      {"a frequency", EnglishUs, EnglishUs, 1234.567},
      {"an exact half", EnglishUs, EnglishUs, 0.25},
      {"a value that rounds to zero", EnglishUs, EnglishUs, 0.04},
      {"a negative that rounds to zero", EnglishUs, EnglishUs, -0.04},
      {"a negative level", EnglishUs, EnglishUs, -12.0},
      {"the largest frequency", EnglishUs, EnglishUs, 4294967.295},
      {"a value of 301 digits", EnglishUs, EnglishUs, 1e300},
      {"infinity", EnglishUs, EnglishUs, std::numeric_limits<double>::infinity()},
      {"not a number", EnglishUs, EnglishUs, std::numeric_limits<double>::quiet_NaN()},
      {"a French frequency", FrenchFrance, FrenchFrance, 1234.567},
      {"a French text read in English", FrenchFrance, EnglishUs, 1234.567},
      {"an English text read in German", EnglishUs, German, 1234.567},
      {"an English text read without a locale", EnglishUs, QLocale::c(), 1234.567},
      {"an English whole number read in French", EnglishUs, FrenchFrance, 440.0},
      {"an Egyptian frequency", ArabicEgypt, ArabicEgypt, 1234.567},
      {"an Egyptian negative", ArabicEgypt, ArabicEgypt, -3.0},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    FloatSpinEdit field;
    {
      const LocaleGuard written(row.writtenIn);
      field.setFloatValue(row.value);
    }
    const LocaleGuard reading(row.readIn);
    const QString text = field.text();
    const double readsAs = readByTheLocale(text);

    EXPECT_TRUE(sameBits(field.FloatValue(), readsAs))
        << text.toStdString() << " reads " << readsAs << ", the field says " << field.FloatValue();
    for (const double probe : {row.value, readsAs, row.value + 0.05, row.value - 0.05, 0.0, -0.0,
                               2.0, std::numeric_limits<double>::quiet_NaN()}) {
      const QString probeText = FloatSpinEdit::formatValue(probe);
      const bool expected = text == probeText || FloatSpinEdit::formatValue(readsAs) == probeText;
      EXPECT_EQ(field.shows(probe), expected) << text.toStdString() << " showing " << probe;
    }
  }
}

TEST(FloatSpinEdit, AWrittenTextChangedByTheUserReadsAsTyped) {
  const LocaleGuard locale(EnglishUs);
  SpinHost host(QStringLiteral("1000.0"));
  ASSERT_TRUE(showAndActivate(&host.window));
  host.field->setFloatValue(1234.5);
  ASSERT_TRUE(host.field->shows(1234.5));

  typeAtEnd(QStringLiteral("6"))(host.field);

  EXPECT_EQ(host.field->text(), "1234.56");
  EXPECT_DOUBLE_EQ(host.field->FloatValue(), 1234.56);
  EXPECT_FALSE(host.field->shows(1234.5));
  EXPECT_TRUE(host.field->shows(1234.56));
  // Typing the written text again reads it as written.
  pressKeys({Qt::Key_End, Qt::Key_Backspace})(host.field);
  EXPECT_DOUBLE_EQ(host.field->FloatValue(), 1234.5);
  EXPECT_TRUE(host.field->shows(1234.5));
}

TEST(FloatSpinEdit, EachChangeEventSeesTheNewText) {
  const LocaleGuard locale(EnglishUs);
  SpinHost host(QStringLiteral("1000.0"));
  ASSERT_TRUE(showAndActivate(&host.window));
  typeOverAll(QStringLiteral("25"))(host.field);
  EXPECT_EQ(host.textsAtChanges, QStringList({"2", "25"}));
}

TEST(FloatSpinEdit, DisabledFieldIsSilverWithItsCaptionAndButtonsDisabledAndIgnoresTheWheel) {
  const LocaleGuard locale(EnglishUs);
  SpinHost host(QStringLiteral("1000.0"));
  ASSERT_TRUE(showAndActivate(&host.window));

  host.field->setEnabled(false);
  EXPECT_FALSE(host.field->captionLabel()->isEnabled());
  EXPECT_FALSE(host.field->upButton()->isEnabled());
  EXPECT_FALSE(host.field->downButton()->isEnabled());
  EXPECT_EQ(host.field->lineEdit()->grab().toImage().pixelColor(2, 2), clSilver);
  turnWheel(host.field->lineEdit(), WheelNotch);
  QTest::mouseClick(host.field->upButton(), Qt::LeftButton);
  EXPECT_EQ(host.field->text(), "1000.0");
  EXPECT_TRUE(host.valuesAtChanges.empty());

  host.field->setEnabled(true);
  EXPECT_TRUE(host.field->captionLabel()->isEnabled());
  EXPECT_TRUE(host.field->upButton()->isEnabled());
  EXPECT_EQ(host.field->lineEdit()->grab().toImage().pixelColor(2, 2), clBlack);
}

TEST(FloatSpinEdit, ShowsLimeOnBlackAndTheSystemEditColoursWhileFocused) {
  const LocaleGuard locale(EnglishUs);
  SpinHost host(QStringLiteral("1000.0"));
  ASSERT_TRUE(showAndActivate(&host.window));
  QLineEdit* edit = host.field->lineEdit();
  const QPalette system = QApplication::palette(edit);

  clickInto(host.other);
  EXPECT_EQ(edit->palette().color(QPalette::Active, QPalette::Text), clLime);
  EXPECT_EQ(edit->grab().toImage().pixelColor(2, 2), clBlack);

  clickInto(host.field);
  ASSERT_TRUE(edit->hasFocus());
  EXPECT_EQ(edit->palette().color(QPalette::Active, QPalette::Text),
            system.color(QPalette::Active, QPalette::Text));
  EXPECT_EQ(edit->grab().toImage().pixelColor(2, 2),
            system.color(QPalette::Active, QPalette::Base));

  QTest::keyClick(edit, Qt::Key_Tab);
  ASSERT_FALSE(edit->hasFocus());
  EXPECT_EQ(edit->palette().color(QPalette::Active, QPalette::Text), clLime);
  EXPECT_EQ(edit->grab().toImage().pixelColor(2, 2), clBlack);
}

TEST(FloatSpinEdit, HasTheDesignedPartsAndFonts) {
  SpinHost host(QStringLiteral("1000.0"));
  ASSERT_TRUE(showAndActivate(&host.window));
  FloatSpinEdit* field = host.field;

  EXPECT_EQ(field->lineEdit()->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
  const QFont text = field->lineEdit()->font();
  EXPECT_EQ(text.family(), "Courier New");
  EXPECT_EQ(text.pixelSize(), 27);
  EXPECT_TRUE(text.bold());

  // Caption: above the field, flush left, 4 px between them, Tahoma 8 pt.
  const QLabel* caption = field->captionLabel();
  EXPECT_EQ(caption->parentWidget(), field->parentWidget());
  EXPECT_TRUE(caption->isVisible());
  EXPECT_EQ(caption->text(), QStringLiteral("Fréquence (Hz)"));
  EXPECT_EQ(caption->x(), field->x());
  EXPECT_EQ(caption->geometry().bottom() + 1 + 4, field->y());
  EXPECT_EQ(caption->font().family(), "Tahoma");
  EXPECT_EQ(caption->font().pixelSize(), 11);
  EXPECT_EQ(caption->textFormat(), Qt::PlainText);

  // Spin buttons: 32 px wide, one above the other, inside the field's right edge.
  for (const QToolButton* button : {field->upButton(), field->downButton()}) {
    EXPECT_EQ(button->width(), 32);
    EXPECT_EQ(button->geometry().right(), field->contentsRect().right());
  }
  EXPECT_EQ(field->upButton()->y(), field->contentsRect().top());
  EXPECT_EQ(field->downButton()->geometry().bottom(), field->contentsRect().bottom());
  EXPECT_EQ(field->lineEdit()->geometry().right() + 1, field->upButton()->x());

  // The caption follows the field.
  field->move(30, 70);
  EXPECT_EQ(caption->x(), 30);
  EXPECT_EQ(caption->geometry().bottom() + 1 + 4, 70);
  field->hide();
  EXPECT_FALSE(caption->isVisible());
}

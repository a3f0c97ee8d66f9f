// The window as designed: its settings, every control of its layout, the status bar, the menu
// bar, the tab order, and what a fresh start shows.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFontInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QRadioButton>
#include <QTest>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "app/Colors.h"
#include "app/DoubleClickLabel.h"
#include "app/FloatSpinEdit.h"
#include "app/PanelStatusBar.h"
#include "protocol/GenState.h"
#include "tests/app/LocaleGuard.h"
#include "tests/app/ObservedWindow.h"
#include "tests/app/QtPrinters.h"
#include "tests/app/UserActions.h"

namespace {

constexpr int StatusBarTop = 346;  // the client area is 365 high, the status bar 19

using Pick = std::function<QWidget*(TfmMain&)>;

enum class Binding { None, ChangeHandler, DoubleClickHandler };

struct Checked {
  bool checked;
};
struct ShowsValue {
  QString text;
};
using Initial = std::variant<std::monostate, Checked, ShowsValue>;

struct LayoutRow {
  const char* name;
  Pick control;
  Pick parent;
  QRect geometry;
  QString text;  // the caption of a numeric field
  Initial initial;
  Binding binding;
};

QString shownText(QWidget* control) {
  if (auto* label = qobject_cast<QLabel*>(control)) {
    return label->text();
  }
  if (auto* button = qobject_cast<QAbstractButton*>(control)) {
    return button->text();
  }
  if (auto* field = qobject_cast<FloatSpinEdit*>(control)) {
    return field->caption();
  }
  return QString();
}

QWidget* client(TfmMain& w) {
  return w.centralWidget();
}

}  // namespace

TEST(MainWindow, HasItsDesignedSettings) {
  ObservedWindow window;
  ASSERT_TRUE(showAndActivate(&window));

  EXPECT_EQ(window.windowTitle(), "Tivolan");
  // The area below the menu bar is 441 x 365, status bar included, and cannot be resized.
  EXPECT_EQ(window.width(), 441);
  EXPECT_EQ(window.height() - window.menuBar()->height(), 365);
  EXPECT_EQ(window.centralWidget()->geometry(), QRect(0, window.menuBar()->height(), 441, 346));
  EXPECT_EQ(window.minimumSize(), window.maximumSize());
  const QFont font = window.font();
  EXPECT_EQ(font.family(), "Tahoma");
  EXPECT_EQ(font.pixelSize(), 11);
  EXPECT_FALSE(font.bold());
}

TEST(MainWindow, LaysOutEveryControlAsDesigned) {
  const LocaleGuard locale(EnglishUs);
  // clang-format off
  const std::vector<LayoutRow> layout = {
      {"Panel1", [](TfmMain& w) -> QWidget* { return w.Panel1; }, client, {0, 0, 441, 41}, "", {}, Binding::None},
      {"lblDeviceState", [](TfmMain& w) -> QWidget* { return w.lblDeviceState; }, [](TfmMain& w) -> QWidget* { return w.Panel1; }, {223, 8, 209, 25}, "Générateur audio Tivolan détecté", {}, Binding::DoubleClickHandler},
      {"Panel2", [](TfmMain& w) -> QWidget* { return w.Panel2; }, client, {8, 47, 209, 290}, "", {}, Binding::None},
      {"Label2", [](TfmMain& w) -> QWidget* { return w.Label2; }, [](TfmMain& w) -> QWidget* { return w.Panel2; }, {16, 8, 177, 25}, "Générateur 1", {}, Binding::None},
      {"cbGenEnabled1", [](TfmMain& w) -> QWidget* { return w.cbGenEnabled1; }, [](TfmMain& w) -> QWidget* { return w.Panel2; }, {16, 32, 121, 17}, "Générateur actif", Checked{true}, Binding::ChangeHandler},
      {"rbWfSinus1", [](TfmMain& w) -> QWidget* { return w.rbWfSinus1; }, [](TfmMain& w) -> QWidget* { return w.Panel2; }, {16, 64, 50, 17}, "Sinus", Checked{true}, Binding::ChangeHandler},
      {"rbWfTriangle1", [](TfmMain& w) -> QWidget* { return w.rbWfTriangle1; }, [](TfmMain& w) -> QWidget* { return w.Panel2; }, {72, 64, 65, 17}, "Triangle", Checked{false}, Binding::ChangeHandler},
      {"rbWfSquare1", [](TfmMain& w) -> QWidget* { return w.rbWfSquare1; }, [](TfmMain& w) -> QWidget* { return w.Panel2; }, {143, 64, 50, 17}, "Carré", Checked{false}, Binding::ChangeHandler},
      {"seFreq1", [](TfmMain& w) -> QWidget* { return w.seFreq1; }, [](TfmMain& w) -> QWidget* { return w.Panel2; }, {16, 108, 177, 39}, "Fréquence (Hz)", ShowsValue{"1000.0"}, Binding::ChangeHandler},
      {"sePhase1", [](TfmMain& w) -> QWidget* { return w.sePhase1; }, [](TfmMain& w) -> QWidget* { return w.Panel2; }, {16, 172, 177, 39}, "Phase (degrés)", ShowsValue{"0.0"}, Binding::ChangeHandler},
      {"seAmplitude1", [](TfmMain& w) -> QWidget* { return w.seAmplitude1; }, [](TfmMain& w) -> QWidget* { return w.Panel2; }, {16, 236, 177, 39}, "Amplitude (dBu)", ShowsValue{"-12.0"}, Binding::ChangeHandler},
      {"Panel3", [](TfmMain& w) -> QWidget* { return w.Panel3; }, client, {223, 47, 209, 290}, "", {}, Binding::None},
      {"Label3", [](TfmMain& w) -> QWidget* { return w.Label3; }, [](TfmMain& w) -> QWidget* { return w.Panel3; }, {16, 8, 177, 25}, "Générateur 2", {}, Binding::None},
      {"cbGenEnabled2", [](TfmMain& w) -> QWidget* { return w.cbGenEnabled2; }, [](TfmMain& w) -> QWidget* { return w.Panel3; }, {16, 32, 121, 17}, "Générateur actif", Checked{true}, Binding::ChangeHandler},
      {"rbWfSinus2", [](TfmMain& w) -> QWidget* { return w.rbWfSinus2; }, [](TfmMain& w) -> QWidget* { return w.Panel3; }, {16, 64, 50, 17}, "Sinus", Checked{true}, Binding::ChangeHandler},
      {"rbWfTriangle2", [](TfmMain& w) -> QWidget* { return w.rbWfTriangle2; }, [](TfmMain& w) -> QWidget* { return w.Panel3; }, {72, 64, 65, 17}, "Triangle", Checked{false}, Binding::ChangeHandler},
      {"rbWfSquare2", [](TfmMain& w) -> QWidget* { return w.rbWfSquare2; }, [](TfmMain& w) -> QWidget* { return w.Panel3; }, {143, 64, 50, 17}, "Carré", Checked{false}, Binding::ChangeHandler},
      {"seFreq2", [](TfmMain& w) -> QWidget* { return w.seFreq2; }, [](TfmMain& w) -> QWidget* { return w.Panel3; }, {16, 108, 177, 39}, "Fréquence (Hz)", ShowsValue{"1000.0"}, Binding::ChangeHandler},
      {"sePhase2", [](TfmMain& w) -> QWidget* { return w.sePhase2; }, [](TfmMain& w) -> QWidget* { return w.Panel3; }, {16, 172, 177, 39}, "Phase (degrés)", ShowsValue{"180.0"}, Binding::ChangeHandler},
      {"seAmplitude2", [](TfmMain& w) -> QWidget* { return w.seAmplitude2; }, [](TfmMain& w) -> QWidget* { return w.Panel3; }, {16, 236, 177, 39}, "Amplitude (dBu)", ShowsValue{"-12.0"}, Binding::ChangeHandler},
  };
  // clang-format on

  for (const LayoutRow& row : layout) {
    SCOPED_TRACE(row.name);
    // A fresh window per row: a user change may change what the next row finds.
    const auto window = makeDetectedWindow();
    ASSERT_NE(window, nullptr);
    QWidget* control = row.control(*window);
    ASSERT_NE(control, nullptr);

    EXPECT_EQ(control->parentWidget(), row.parent(*window));
    EXPECT_EQ(control->geometry(), row.geometry);
    EXPECT_EQ(shownText(control), row.text);
    if (const auto* checked = std::get_if<Checked>(&row.initial)) {
      EXPECT_EQ(qobject_cast<QAbstractButton*>(control)->isChecked(), checked->checked);
    } else if (const auto* value = std::get_if<ShowsValue>(&row.initial)) {
      EXPECT_EQ(qobject_cast<FloatSpinEdit*>(control)->text(), value->text);
    }

    switch (row.binding) {
      case Binding::ChangeHandler:
        prepareToChange(control);
        window->calls.clear();
        changeByUser(control);
        EXPECT_EQ(window->calls, (std::vector<HandlerCall>{{"seFreq1Change", control}}));
        break;
      case Binding::DoubleClickHandler:
        QTest::mouseDClick(control, Qt::LeftButton);
        EXPECT_EQ(window->calls, (std::vector<HandlerCall>{{"lblDeviceStateDblClick", control}}));
        break;
      case Binding::None:
        QTest::mouseClick(control, Qt::LeftButton);
        QTest::mouseDClick(control, Qt::LeftButton);
        EXPECT_TRUE(window->calls.empty());
        break;
    }
  }
}

TEST(MainWindow, StylesTheDetectionLabelAndThePanels) {
  ObservedWindow window;

  // The design shows the detected state; the first refresh comes with the first showing.
  EXPECT_TRUE(window.lblDeviceState->autoFillBackground());
  EXPECT_EQ(window.lblDeviceState->palette().color(QPalette::Window), clLime);
  EXPECT_EQ(window.lblDeviceState->alignment(), Qt::AlignCenter);
  EXPECT_EQ(window.Panel1->frameShape(), QFrame::NoFrame);
  for (const QFrame* panel : {window.Panel2, window.Panel3}) {
    EXPECT_EQ(panel->frameShape(), QFrame::Panel);
    EXPECT_EQ(panel->frameShadow(), QFrame::Sunken);
    EXPECT_EQ(panel->lineWidth(), 1);
  }
  for (const QLabel* title : {window.Label2, window.Label3}) {
    EXPECT_EQ(title->font().family(), "Tahoma");
    EXPECT_EQ(title->font().pixelSize(), 13);
    EXPECT_TRUE(title->font().bold());
    EXPECT_EQ(title->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
  }
}

TEST(MainWindow, ShowsEveryTextAsPlainText) {
  ObservedWindow window;
  const QList<QLabel*> labels = window.findChildren<QLabel*>();
  ASSERT_GE(labels.size(), 3 + 6 + 2);  // titles and detection label, captions, status panels
  for (const QLabel* label : labels) {
    EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
  }
}

TEST(MainWindow, HasAStatusBarWithTwoEmptyPanelsInTheSystemFont) {
  ObservedWindow window;
  ASSERT_TRUE(showAndActivate(&window));
  PanelStatusBar* bar = window.sbMain;

  EXPECT_EQ(window.statusBar(), bar);
  EXPECT_EQ(bar->geometry(), QRect(0, window.menuBar()->height() + StatusBarTop, 441, 19));
  ASSERT_EQ(bar->panelCount(), 2);
  EXPECT_EQ(bar->panel(0)->width(), 50);
  EXPECT_GE(bar->panel(1)->width(), 50);
  // The last panel reaches the bar's right edge, give or take the bar's own margin.
  EXPECT_GE(bar->panel(1)->geometry().right(), bar->width() - 8);
  EXPECT_LT(bar->panel(0)->geometry().right(), bar->panel(1)->x());
  EXPECT_EQ(bar->panelText(0), "");
  EXPECT_EQ(bar->panelText(1), "");
  EXPECT_EQ(bar->panel(1)->font().family(), QApplication::font("QStatusBar").family());
  EXPECT_NE(bar->panel(1)->font().family(), "Tahoma");

  bar->setPanelText(1, QStringLiteral("dwFreq = 1000000"));
  EXPECT_EQ(bar->panel(1)->text(), "dwFreq = 1000000");
}

TEST(MainWindow, HasAMenuBarWithThreeEntriesThatDoNothing) {
  auto window = makeDetectedWindow();
  ASSERT_NE(window, nullptr);
  const QList<QAction*> entries = window->MainMenu1->actions();
  ASSERT_EQ(entries.size(), 3);
  EXPECT_EQ(entries.at(0), window->Fichier1);
  EXPECT_EQ(entries.at(1), window->Squence1);
  EXPECT_EQ(entries.at(2), window->Aide1);
  EXPECT_EQ(window->Fichier1->text(), "Fichier");
  EXPECT_EQ(window->Squence1->text(), "Séquence");
  EXPECT_EQ(window->Aide1->text(), "Aide");

  for (QAction* entry : entries) {
    EXPECT_EQ(entry->menu(), nullptr);
    QTest::mouseClick(window->MainMenu1, Qt::LeftButton, {},
                      window->MainMenu1->actionGeometry(entry).center());
  }
  EXPECT_TRUE(window->calls.empty());
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->sbMain->panelText(1), "");
}

TEST(MainWindow, TabsThroughEachGeneratorPanelInTheDesignedOrder) {
  auto window = makeDetectedWindow();
  ASSERT_NE(window, nullptr);
  const auto focusTarget = [](QWidget* control) {
    return control->focusProxy() ? control->focusProxy() : control;
  };

  // The designed order: box, fields, waveform buttons, panel by panel.
  const std::vector<QWidget*> designed = {
      window->cbGenEnabled1, window->seFreq1,       window->sePhase1,     window->seAmplitude1,
      window->rbWfSinus1,    window->rbWfTriangle1, window->rbWfSquare1,  window->cbGenEnabled2,
      window->seFreq2,       window->sePhase2,      window->seAmplitude2, window->rbWfSinus2,
      window->rbWfTriangle2, window->rbWfSquare2};
  std::vector<QWidget*> chain;
  for (QWidget* w = focusTarget(designed.front()); chain.size() < designed.size();
       w = w->nextInFocusChain()) {
    if ((w->focusPolicy() & Qt::TabFocus) && w->focusProxy() == nullptr) {
      chain.push_back(w);
    }
  }
  for (std::size_t i = 0; i < designed.size(); ++i) {
    EXPECT_EQ(chain[i], focusTarget(designed[i])) << "position " << i;
  }

  // Tab stops at the checked button of a waveform group only, as on the desktop.
  QTest::mouseClick(window->rbWfTriangle2, Qt::LeftButton);
  const std::vector<QWidget*> tabStops = {
      window->cbGenEnabled1, window->seFreq1,       window->sePhase1,     window->seAmplitude1,
      window->rbWfSinus1,    window->cbGenEnabled2, window->seFreq2,      window->sePhase2,
      window->seAmplitude2,  window->rbWfTriangle2, window->cbGenEnabled1};
  window->cbGenEnabled1->setFocus(Qt::TabFocusReason);
  for (std::size_t i = 1; i < tabStops.size(); ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), focusTarget(tabStops[i])) << "Tab " << i;
  }
}

TEST(MainWindow, EachGeneratorsWaveformButtonsExcludeEachOtherForTheMouseAndTheKeys) {
  using Buttons = std::array<QRadioButton*, 3>;
  const auto generator1 = [](TfmMain& w) {
    return Buttons{w.rbWfSinus1, w.rbWfTriangle1, w.rbWfSquare1};
  };
  const auto generator2 = [](TfmMain& w) {
    return Buttons{w.rbWfSinus2, w.rbWfTriangle2, w.rbWfSquare2};
  };
  const auto click = [](int button) {
    return [button](const Buttons& b) { QTest::mouseClick(b[button], Qt::LeftButton); };
  };
  const auto focusAndPress = [](int button, Qt::Key key) {
    return [button, key](const Buttons& b) {
      b[button]->setFocus(Qt::TabFocusReason);
      QTest::keyClick(b[button], key);
    };
  };
  const struct {
    const char* name;
    std::function<Buttons(TfmMain&)> buttons;
    int checkedBefore;
    std::function<void(const Buttons&)> act;
    int checkedAfter;
    int focusedAfter;  // -1: none of the three
    bool runsTheHandler;
  } cases[] = {
      {"a click on another button checks it alone", generator1, 0, click(2), 2, 2, true},
      {"a click on the checked button keeps it checked", generator1, 1, click(1), 1, 1, false},
      {"Right moves the check to the next button", generator1, 0, focusAndPress(0, Qt::Key_Right),
       1, 1, true},
      {"Left from the first button changes nothing", generator1, 0, focusAndPress(0, Qt::Key_Left),
       0, 0, false},
      {"Left moves the check to the previous button", generator2, 2, focusAndPress(2, Qt::Key_Left),
       1, 1, true},
      {"Down in the row of buttons changes nothing", generator2, 1, focusAndPress(1, Qt::Key_Down),
       1, 1, false},
      {"Space on the checked button keeps it checked", generator2, 1,
       focusAndPress(1, Qt::Key_Space), 1, 1, false},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    auto window = makeDetectedWindow();
    ASSERT_NE(window, nullptr);
    const Buttons buttons = row.buttons(*window);
    const Buttons others =
        row.buttons(*window) == generator1(*window) ? generator2(*window) : generator1(*window);
    QTest::mouseClick(buttons[row.checkedBefore], Qt::LeftButton);
    window->calls.clear();

    row.act(buttons);

    for (int b = 0; b < 3; ++b) {
      EXPECT_EQ(buttons[b]->isChecked(), b == row.checkedAfter) << buttons[b];
      EXPECT_EQ(buttons[b]->hasFocus(), b == row.focusedAfter) << buttons[b];
      // The other generator's buttons keep their start-up state.
      EXPECT_EQ(others[b]->isChecked(), b == 0) << others[b];
    }
    const std::vector<HandlerCall> expected =
        row.runsTheHandler ? std::vector<HandlerCall>{{"seFreq1Change", buttons[row.checkedAfter]}}
                           : std::vector<HandlerCall>{};
    EXPECT_EQ(window->calls, expected);
  }
}

TEST(MainWindow, FreshStartWithoutGeneratorShowsNotDetectedAndDisablesTheGeneratorControls) {
  const LocaleGuard locale(EnglishUs);
  ObservedWindow window;
  ASSERT_TRUE(showAndActivate(&window));

  EXPECT_FALSE(window.link().detected());
  EXPECT_EQ(window.lblDeviceState->text(), "Générateur audio Tivolan non détecté");
  EXPECT_EQ(window.lblDeviceState->palette().color(QPalette::Window), clRed);
  for (QWidget* control : std::initializer_list<QWidget*>{
           window.cbGenEnabled1, window.rbWfSinus1, window.rbWfTriangle1, window.rbWfSquare1,
           window.seFreq1, window.sePhase1, window.seAmplitude1, window.cbGenEnabled2,
           window.rbWfSinus2, window.rbWfTriangle2, window.rbWfSquare2, window.seFreq2,
           window.sePhase2, window.seAmplitude2}) {
    EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
  }
  EXPECT_TRUE(window.cbGenEnabled1->isChecked());
  EXPECT_TRUE(window.cbGenEnabled2->isChecked());
  EXPECT_TRUE(window.rbWfSinus1->isChecked());
  EXPECT_TRUE(window.rbWfSinus2->isChecked());
  EXPECT_EQ(window.seFreq1->text(), "1000.0");
  EXPECT_EQ(window.sbMain->panelText(0), "");
  EXPECT_EQ(window.sbMain->panelText(1), "");
  EXPECT_TRUE(window.calls.empty());
}

TEST(MainWindow, RunsFormShowOnTheFirstShowingOnly) {
  ObservedWindow window;
  ASSERT_TRUE(showAndActivate(&window));
  ASSERT_EQ(window.lblDeviceState->text(), "Générateur audio Tivolan non détecté");

  // A second showing would refresh the label from the flag again if FormShow ran again.
  window.link().forceDetected(true);
  window.hide();
  ASSERT_TRUE(showAndActivate(&window));
  EXPECT_EQ(window.lblDeviceState->text(), "Générateur audio Tivolan non détecté");
  EXPECT_EQ(window.lblDeviceState->palette().color(QPalette::Window), clRed);
}

TEST(MainWindow, ShowsItsStartValuesWithTheUsersDecimalSeparator) {
  const LocaleGuard locale(FrenchFrance);
  ObservedWindow window;
  EXPECT_EQ(window.seFreq1->text(), "1000,0");
  EXPECT_EQ(window.sePhase1->text(), "0,0");
  EXPECT_EQ(window.seAmplitude1->text(), "-12,0");
  EXPECT_EQ(window.seFreq2->text(), "1000,0");
  EXPECT_EQ(window.sePhase2->text(), "180,0");
  EXPECT_EQ(window.seAmplitude2->text(), "-12,0");
  EXPECT_DOUBLE_EQ(window.seAmplitude2->FloatValue(), -12.0);
}

TEST(MainWindow, FormCreateInitialisesTheGeneratorStateOfEachWindowAlone) {
  ObservedWindow first;
  first.link().forceDetected(true);
  first.core().GenState[1].CtrlWord = cwSquare;
  first.core().HidOutReport[5] = 0x5A;
  ObservedWindow window;
  EXPECT_FALSE(window.link().detected());
  EXPECT_EQ(window.core().GenState[1].CtrlWord, cwSine);
  EXPECT_EQ(window.core().HidOutReport[5], 0);
  EXPECT_EQ(first.core().GenState[1].CtrlWord, cwSquare) << "a window's state is its own";
}

TEST(MainWindow, ClosingTheWindowRunsNoHandlerEvenWithTypedTextInTheFocusedField) {
  auto window = makeDetectedWindow();
  ASSERT_NE(window, nullptr);
  QTest::mouseClick(window->seFreq1->lineEdit(), Qt::LeftButton);
  QTest::keyClick(window->seFreq1->lineEdit(), Qt::Key_End);
  QTest::keyClick(window->seFreq1->lineEdit(), Qt::Key_5);
  ASSERT_EQ(window->seFreq1->text(), "1000.05");
  window->calls.clear();

  EXPECT_TRUE(window->close());
  EXPECT_FALSE(window->isVisible());
  // Leaving with the whole window is no focus change within it: nothing is re-formatted.
  EXPECT_EQ(window->seFreq1->text(), "1000.05");
  EXPECT_TRUE(window->calls.empty());
}

// An error that escapes one of the window's handlers is shown in a message box with its text,
// and the program goes on.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QTest>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

#include "app/DoubleClickLabel.h"
#include "app/FloatSpinEdit.h"
#include "app/PanelStatusBar.h"
#include "protocol/GenState.h"
#include "tests/app/ExpectedReport.h"
#include "tests/app/LinkedWindow.h"
#include "tests/app/LocaleGuard.h"
#include "tests/app/ModalDialogCatcher.h"
#include "tests/app/QtPrinters.h"
#include "tests/app/WatchedCore.h"

namespace {

enum class Handler { DoubleClick, Change, InputReport };

// A window whose chosen handler fails once, before doing its work.
class FailingWindow : public TfmMain {
 public:
  FailingWindow(std::unique_ptr<hid::HidBackend> backend,
                std::unique_ptr<hid::DeviceChangeSource> changes)
      : TfmMain(std::move(backend), std::move(changes), nullptr, WatchedCore::factory()) {
    WatchedCore::of(*this).beforeApply = [this] { failIf(Handler::InputReport); };
  }

  static constexpr const char* ErrorText = "Panne simulée du gestionnaire";
  std::optional<Handler> failOnce;

  void lblDeviceStateDblClick(QObject* Sender) override {
    failIf(Handler::DoubleClick);
    TfmMain::lblDeviceStateDblClick(Sender);
  }
  void seFreq1Change(QObject* Sender) override {
    failIf(Handler::Change);
    TfmMain::seFreq1Change(Sender);
  }

 private:
  void failIf(Handler handler) {
    if (failOnce == handler) {
      failOnce.reset();
      throw std::runtime_error(ErrorText);
    }
  }
};

struct FailureCase {
  const char* name;
  Handler handler;
  std::function<void(LinkedWindow&, DeviceId)> trigger;
  std::uint16_t gen1WaveAfter;  // the click that ran a failing handler has still checked its button
};

const Report TriangleReport = expectedReport({true, cwTriangle, 440.0}, {});

}  // namespace

TEST(HandlerError, IsShownInAMessageBoxAndTheWindowGoesOn) {
  const LocaleGuard locale(EnglishUs);
  const std::vector<FailureCase> cases = {
      {"double-click on the label", Handler::DoubleClick,
       [](LinkedWindow& rig, DeviceId) {
         QTest::mouseDClick(rig.window().lblDeviceState, Qt::LeftButton);
       },
       cwSine},
      {"change of a waveform", Handler::Change,
       [](LinkedWindow& rig, DeviceId) {
         QTest::mouseClick(rig.window().rbWfSquare1, Qt::LeftButton);
       },
       cwSquare},
      // The box opens inside the hand-over, while the device's input thread waits for it.
      {"input report", Handler::InputReport,
       [](LinkedWindow& rig, DeviceId generator) { rig.deliver(generator, TriangleReport); },
       cwSine},
  };

  for (const FailureCase& row : cases) {
    SCOPED_TRACE(row.name);
    const ModalDialogCatcher dialogs;
    LinkedWindow rig;
    const DeviceId generator = rig.plugBeforeStart(generatorProfile());
    auto& window = rig.start<FailingWindow>();
    ASSERT_TRUE(rig.isBound(generator));
    window.failOnce = row.handler;

    row.trigger(rig, generator);

    EXPECT_EQ(dialogs.texts(), QStringList{FailingWindow::ErrorText});
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(rig.writesTo(generator).size(), 0u) << "the failed handler did nothing";

    // The window goes on: still bound, changes are sent, reports are shown.
    ASSERT_TRUE(showAndActivate(&window));
    EXPECT_TRUE(rig.isBound(generator));
    typeOver(window.seFreq2, "7");
    EXPECT_EQ(hexReports(rig.writesTo(generator)),
              hexReports({expectedReport({true, row.gen1WaveAfter, 1000.0}, {true, cwSine, 7.0})}));
    EXPECT_EQ(window.sbMain->panelText(1), "dwFreq = 7000");
    rig.deliver(generator, TriangleReport);
    EXPECT_TRUE(window.rbWfTriangle1->isChecked());
    EXPECT_EQ(window.seFreq1->text(), "440.0");
    EXPECT_EQ(dialogs.texts().size(), 1);
  }
}

// The program's single window: the detection label, the two generator panels, the status bar
// and the menu bar, with the handlers that its controls raise.
#pragma once

#include <QMainWindow>
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "app/GeneratorView.h"
#include "link/DeviceLink.h"

class QAction;
class QCheckBox;
class QCloseEvent;
class QFrame;
class QLabel;
class QMenuBar;
class QRadioButton;
class QShowEvent;
class DoubleClickLabel;
class FloatSpinEdit;
class PanelStatusBar;

// The device link's handlers (HidCtl1Arrival, SendControlReport, ...), HidCtl1 and MyHidDev come
// from TDeviceLink, so they are the window's own members.
class TfmMain : public QMainWindow, public TDeviceLink {
  Q_OBJECT

 public:
  // backend is where the window finds its HID devices (hidapi in the program, simulated devices
  // in the demo and the tests), given by whoever builds the window: the window itself knows no
  // backend. changes reports the system's device changes; without one the window sees only the
  // devices present at start-up.
  TfmMain(std::unique_ptr<hid::HidBackend> backend,
          std::unique_ptr<hid::DeviceChangeSource> changes, QWidget* parent = nullptr);
  ~TfmMain() override;

  // The components, in the order of the window's design. The window owns them all.
  QMenuBar* MainMenu1 = nullptr;
  QAction* Fichier1 = nullptr;
  QFrame* Panel1 = nullptr;
  DoubleClickLabel* lblDeviceState = nullptr;
  QFrame* Panel2 = nullptr;
  QCheckBox* cbGenEnabled1 = nullptr;
  QLabel* Label2 = nullptr;
  QAction* Squence1 = nullptr;
  QAction* Aide1 = nullptr;
  FloatSpinEdit* seFreq1 = nullptr;
  FloatSpinEdit* sePhase1 = nullptr;
  FloatSpinEdit* seAmplitude1 = nullptr;
  QFrame* Panel3 = nullptr;
  QLabel* Label3 = nullptr;
  QCheckBox* cbGenEnabled2 = nullptr;
  FloatSpinEdit* seFreq2 = nullptr;
  FloatSpinEdit* sePhase2 = nullptr;
  FloatSpinEdit* seAmplitude2 = nullptr;
  // HidCtl1, the HID device controller, and MyHidDev, the bound device, are members of the
  // TDeviceLink base: the controller must exist before the widgets, whose handlers use it.
  PanelStatusBar* sbMain = nullptr;
  QRadioButton* rbWfSinus1 = nullptr;
  QRadioButton* rbWfTriangle1 = nullptr;
  QRadioButton* rbWfSquare1 = nullptr;
  QRadioButton* rbWfSinus2 = nullptr;
  QRadioButton* rbWfTriangle2 = nullptr;
  QRadioButton* rbWfSquare2 = nullptr;

  // The window's own handlers.
  void FormCreate(QObject* Sender);
  void FormShow(QObject* Sender);
  void FormClose(QObject* Sender);
  // The one change handler of the fourteen generator controls; Sender is the control whose
  // event ran it. Virtual, like the double-click handler, so that a test window can watch
  // which events reach it.
  virtual void seFreq1Change(QObject* Sender);
  virtual void lblDeviceStateDblClick(QObject* Sender);

  // Control states and read-back.
  void UpdateControlStates() override;
  void ApplyGenStateToControls() override;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

  // What the device link needs of the window.
  void ShowStatusMessage(const std::u16string& text) override;
  void ShowOpenFailure(const std::u16string& text) override;
  void ProcessMessages() override;
  // An error that escapes a handler is shown in a message box with its text, and the program
  // goes on.
  void RunHandler(const std::function<void()>& handler) override;

 private:
  void buildMenu();
  void buildDetectionPanel();
  void buildGeneratorPanel(const GeneratorView& generator);
  void buildStatusBar();
  void orderTabs();
  void bindHandlers();
  void unbindHandlers();
  // The two check boxes and the twelve waveform and value controls.
  static constexpr std::size_t GeneratorControlCount = 2 * GeneratorView::ControlCount;
  std::array<QWidget*, GeneratorControlCount> generatorControls() const;

  // Binding of seFreq1Change: the OnClick of a check box or radio button, the OnChange of a
  // numeric field. Each control's signal is connected once, to its event, which runs
  // seFreq1Change while the handler is attached; detaching sets the event to none. A flag, not
  // a new connection: the read-back detaches and re-attaches twelve events for every input
  // report, and remaking Qt connections cost most of the report's time on the window's thread.
  void connectChangeEvent(QCheckBox* box);
  void connectChangeEvent(QRadioButton* button);
  void connectChangeEvent(FloatSpinEdit* field);
  void attachChangeHandler(QWidget* control);
  void detachChangeHandler(QWidget* control);
  bool changeHandlerAttached(const QWidget* control) const;
  // Position of a generator control in generatorControls().
  std::size_t changeEventIndex(const QWidget* control) const;

  // Generator 1's and generator 2's controls.
  const std::array<GeneratorView, 2> generators_{{
      {1, Panel2, Label2, cbGenEnabled1, rbWfSinus1, rbWfTriangle1, rbWfSquare1, seFreq1, sePhase1,
       seAmplitude1},
      {2, Panel3, Label3, cbGenEnabled2, rbWfSinus2, rbWfTriangle2, rbWfSquare2, seFreq2, sePhase2,
       seAmplitude2},
  }};
  bool shownOnce_ = false;
  // Per generator control, in the order of generatorControls(): whether its event is set.
  std::array<bool, GeneratorControlCount> changeHandlerSet_{};
};

// The program's one window, set by the program's entry.
extern TfmMain* fmMain;

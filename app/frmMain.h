// The program's single window: the detection label, the two generator panels, the status bar
// and the menu bar, with the handlers that its controls raise.
#pragma once

#include <QMainWindow>
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "app/GeneratorView.h"
#include "device/hid/HidBackend.h"
#include "link/GeneratorLink.h"
#include "panel/PanelCore.h"
#include "panel/PanelView.h"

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

// The window draws; the panel core decides. The window builds its controls, shows what the core
// tells it through the PanelView interface, and forwards its controls' events to the core, which
// holds the device link (HidCtl1, MyHidDev, bHidDetected) with its binding rule, and the
// generator state.
class TfmMain : public QMainWindow, public panel::PanelView {
  Q_OBJECT

 public:
  // Makes the window's core; a test may give one that watches or fails its handlers.
  using CoreFactory = std::function<std::unique_ptr<panel::PanelCore>(
      panel::PanelView& view, std::unique_ptr<hid::EventLoop> loop,
      std::unique_ptr<hid::HidBackend> backend, std::unique_ptr<hid::DeviceChangeSource> changes)>;

  // backend is where the window finds its HID devices (hidapi in the program, simulated devices
  // in the demo and the tests), given by whoever builds the window: the window itself knows no
  // backend. changes reports the system's device changes; without one the window sees only the
  // devices present at start-up.
  TfmMain(std::unique_ptr<hid::HidBackend> backend,
          std::unique_ptr<hid::DeviceChangeSource> changes, QWidget* parent = nullptr,
          const CoreFactory& makeCore = {});
  ~TfmMain() override;

  panel::PanelCore& core() { return *core_; }
  const panel::PanelCore& core() const { return *core_; }
  GeneratorLink& link() { return core_->link(); }
  const GeneratorLink& link() const { return core_->link(); }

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
  // HidCtl1, the HID device controller, and MyHidDev, the bound device, belong to the device
  // link that the core holds: link().controller(), link().boundDevice().
  PanelStatusBar* sbMain = nullptr;
  QRadioButton* rbWfSinus1 = nullptr;
  QRadioButton* rbWfTriangle1 = nullptr;
  QRadioButton* rbWfSquare1 = nullptr;
  QRadioButton* rbWfSinus2 = nullptr;
  QRadioButton* rbWfTriangle2 = nullptr;
  QRadioButton* rbWfSquare2 = nullptr;

  // The events of the controls, forwarded to the core's handlers of the same names. Sender is
  // the control whose event ran it. Virtual so that a test window can watch which events reach
  // them.
  virtual void seFreq1Change(QObject* Sender);
  virtual void lblDeviceStateDblClick(QObject* Sender);
  // The core's refresh of the label and the enabled states, and its read-back.
  void UpdateControlStates() { core_->UpdateControlStates(); }
  void ApplyGenStateToControls() { core_->ApplyGenStateToControls(); }

  // What the core tells the window.
  void SetEnabled(panel::ControlId control, bool enabled) override;
  bool Checked(panel::ControlId control) const override;
  void Check(panel::ControlId button) override;
  double FloatValue(panel::ControlId field) const override;
  void SetFloatValue(panel::ControlId field, double value) override;
  bool Shows(panel::ControlId field, double value) const override;
  void SetDetectionLabel(const std::u16string& caption, panel::Rgb colour) override;
  void SetStatusText(int panel, const std::u16string& text) override;
  void ShowHandlerError(const std::u16string& text) override;
  void Log(const std::u16string& line) override;
  void ProcessMessages() override;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void buildMenu();
  void buildDetectionPanel();
  void buildGeneratorPanel(const GeneratorView& generator);
  void buildStatusBar();
  void orderTabs();
  void bindHandlers();
  void unbindHandlers();
  // The two check boxes and the twelve waveform and value controls, in ControlIndex order.
  std::array<QWidget*, panel::GeneratorControlCount> generatorControls() const;
  QWidget* control(panel::ControlId id) const;
  FloatSpinEdit* field(panel::ControlId id) const;
  panel::ControlId controlId(const QObject* control) const;

  // Each control's signal is connected once, to its event: the OnClick of a check box or radio
  // button, the OnChange of a numeric field. The event runs seFreq1Change while the core has the
  // handler attached; the read-back detaches it for the controls it writes.
  void connectChangeEvent(QCheckBox* box);
  void connectChangeEvent(QRadioButton* button);
  void connectChangeEvent(FloatSpinEdit* field);
  void raiseChangeEvent(QWidget* control);

  // Generator 1's and generator 2's controls.
  const std::array<GeneratorView, 2> generators_{{
      {1, Panel2, Label2, cbGenEnabled1, rbWfSinus1, rbWfTriangle1, rbWfSquare1, seFreq1, sePhase1,
       seAmplitude1},
      {2, Panel3, Label3, cbGenEnabled2, rbWfSinus2, rbWfTriangle2, rbWfSquare2, seFreq2, sePhase2,
       seAmplitude2},
  }};
  bool shownOnce_ = false;
  // Made once the controls exist; its link's controller queues the first rescan then.
  std::unique_ptr<panel::PanelCore> core_;
};

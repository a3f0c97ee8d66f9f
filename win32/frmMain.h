// The panel's window on Windows' own controls: the detection label, the two generators' panels,
// the status bar and the menu bar, in the positions, texts and colours of the window's design. It
// implements PanelView over its controls and forwards their events to the panel core, which
// decides everything.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "device/hid/EventLoop.h"
#include "device/hid/HidBackend.h"
#include "panel/PanelCore.h"
#include "panel/PanelView.h"
#include "panel/WindowDesign.h"
#include "win32/FloatSpinEdit.h"
#include "win32/GdiObject.h"

class TfmMain : public panel::PanelView {
 public:
  // Makes the window's core; a test gives one whose handlers it watches or fails.
  using CoreFactory = std::function<std::unique_ptr<panel::PanelCore>(
      panel::PanelView&, std::unique_ptr<hid::EventLoop>, std::unique_ptr<hid::HidBackend>,
      std::unique_ptr<hid::DeviceChangeSource>)>;

  // The window and its controls, then the core over backend and changes. The window is not shown
  // yet: Show() does that, and the first showing starts the device link.
  TfmMain(std::unique_ptr<hid::HidBackend> backend,
          std::unique_ptr<hid::DeviceChangeSource> changes, const CoreFactory& makeCore = {});
  ~TfmMain() override;
  TfmMain(const TfmMain&) = delete;
  TfmMain& operator=(const TfmMain&) = delete;

  void Show(int showCommand = SW_SHOWNORMAL);
  void SetCaption(const std::wstring& caption);

  panel::PanelCore& core() { return *core_; }
  HWND handle() const { return fmMain_; }

  // The controls, by their design names, for whoever inspects the window (tests drive them).
  struct GeneratorControls {
    HWND panel = nullptr;
    HWND title = nullptr;
    HWND enabled = nullptr;
    HWND sine = nullptr;
    HWND triangle = nullptr;
    HWND square = nullptr;
    std::unique_ptr<win32::FloatSpinEdit> freq;
    std::unique_ptr<win32::FloatSpinEdit> phase;
    std::unique_ptr<win32::FloatSpinEdit> amplitude;
  };
  HWND Panel1 = nullptr;
  HWND lblDeviceState = nullptr;
  HWND sbMain = nullptr;
  HMENU MainMenu1 = nullptr;
  std::array<GeneratorControls, 2> generators;

  // The window of a generator control: the check box, a radio button or a field's frame.
  HWND controlHandle(panel::ControlId id) const;
  win32::FloatSpinEdit& field(panel::ControlId id) const;
  // The dots per inch the window is laid out for.
  int dpi() const { return dpi_; }
  // The detection label's colour as set last.
  panel::Rgb detectionColour() const { return labelColour_; }

  // PanelView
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

 private:
  struct Procedure;

  int scaled(int pixels) const;
  RECT place(const panel::design::Box& box) const;
  void makeFonts();
  void keepDesignedClientHeight();
  // Lays the window out for dpi dots per inch, the window itself at suggested (else at the
  // designed size around its client area).
  void placeAt(int dpi, const RECT* suggested);
  void placeStatusBar();
  void buildMenu();
  void buildDetectionPanel();
  void buildGeneratorPanel(std::uint8_t generator);
  void nameForScreenReaders(std::uint8_t generator);
  void buildStatusBar();
  void onCommand(int controlId, int notification, HWND control);
  void onRadioClick(panel::ControlId button);
  void moveAmongWaveforms(panel::ControlId from, int step);
  HBRUSH labelColours(HDC dc) const;

  HWND fmMain_ = nullptr;
  // The dots per inch the window is laid out for: its screen's.
  int dpi_ = 96;
  win32::OwnedFont windowFont_;
  win32::OwnedFont titleFont_;
  panel::Rgb labelColour_{};
  win32::OwnedBrush labelBrush_;
  std::unique_ptr<panel::PanelCore> core_;
  // Off while the window is built and taken down: no handler runs then.
  bool handlersBound_ = false;
  bool shownOnce_ = false;
};

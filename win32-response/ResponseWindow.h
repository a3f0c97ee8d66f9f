// tivolan-response.exe's window on Windows' own controls: what to measure (generator, range,
// steps, linear or logarithmic, settling time, capture device, reference input, the series
// resistor of an impedance measurement), Start and Stop,
// the live plots in views under tabs, as the Qt window's (the Bode plot, the distortion plot,
// and the impedance plot), the read-out of the step under the mouse in either, and the export of
// what was measured as CSV, or of the view shown as PNG or SVG, with the Qt window's texts. Every
// control is named for screen readers: a button or check box by its caption, a field by the label
// just before it in the tab order. Aware of each monitor's DPI: fonts, layout and the plot's raster
// follow the DPI the window is on (WM_DPICHANGED).
#pragma once

#include <windows.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "device/hid/HidBackend.h"
#include "device/hid/windows/Win32EventLoop.h"
#include "response-session/ResponseSession.h"
#include "win32-response/PlotView.h"
#include "win32-response/ResponseCommandLine.h"
#include "win32-response/Win32ResponseLoop.h"
#include "win32-response/WindowTexts.h"
#include "win32/GdiObject.h"

class ResponseWindow {
 public:
  // The window and its controls in the texts' language, then the measurement over hid, changes
  // and the capture; the window is not shown yet.
  ResponseWindow(std::unique_ptr<hid::HidBackend> hid,
                 std::unique_ptr<hid::DeviceChangeSource> changes,
                 ResponseSession::CaptureFactory makeCapture,
                 WindowTexts texts = WindowTexts::forUser());
  ~ResponseWindow();
  ResponseWindow(const ResponseWindow&) = delete;
  ResponseWindow& operator=(const ResponseWindow&) = delete;

  void Show(int showCommand = SW_SHOWNORMAL);
  HWND handle() const { return window_; }
  // The DPI the window lays itself out and draws at.
  UINT dpi() const { return dpi_; }

  // The controls, for whoever inspects the window (tests drive them).
  struct Controls {
    HWND gen = nullptr;
    HWND from = nullptr;
    HWND to = nullptr;
    HWND steps = nullptr;
    HWND stepsUpDown = nullptr;
    HWND logarithmic = nullptr;
    HWND settle = nullptr;
    HWND settleUpDown = nullptr;
    HWND input = nullptr;
    HWND reference = nullptr;
    HWND seriesOhms = nullptr;  // empty: no impedance measured
    HWND restore = nullptr;
    HWND start = nullptr;
    HWND stop = nullptr;
    HWND exportCsv = nullptr;
    HWND exportPng = nullptr;
    HWND exportSvg = nullptr;
    HWND generator = nullptr;
    HWND views = nullptr;  // the tabs above the plots
    HWND readout = nullptr;
    HWND statusBar = nullptr;
  };
  const Controls& controls() const { return controls_; }
  // The views: the Bode plot, the distortion plot, and the one the tabs show.
  PlotView& plot() { return *plot_; }
  PlotView& distortionPlot() { return *distortionPlot_; }
  PlotView& impedancePlot() { return *impedancePlot_; }
  PlotView& shownView();
  // Every view, in the tabs' order.
  std::array<PlotView*, 3> views() const;
  std::wstring statusText() const;

  // What the export buttons do once the user has named a file; false when it cannot be written.
  bool exportCsv(const std::wstring& path);
  bool exportPng(const std::wstring& path);
  bool exportSvg(const std::wstring& path);
  // What Start does.
  void startMeasurement();
  // Start, once the messages already queued have been handled (the generator's first look among
  // them).
  void startSoon();
  // Fills the controls from the program's options, as the user would type them.
  void applyOptions(const ResponseOptions& options);
  // Closes the window; the message loop ends with exitCode.
  void closeWith(int exitCode);
  // ok: every step measured; the text as the status bar shows it.
  std::function<void(bool ok, const std::wstring& text)> measurementEnded;

 private:
  struct Procedure;

  void buildControls();
  HWND addControl(const wchar_t* windowClass, const wchar_t* text, DWORD style, int id);
  HWND addLabel(UINT text);
  HWND addUnit(const wchar_t* text);
  void applyDpi(UINT dpi);
  void layout();
  int scaled(int dips) const;
  void onCommand(int id, int notification);
  void setRunning(bool running);
  void setStatus(const std::wstring& text);
  void addTab(const std::wstring& caption);
  // The impedance's tab while the measurement takes the impedance.
  void showImpedanceTab(bool shown);
  // Shows the view of the tab chosen, and hides the others.
  void showChosenView();
  void showReadout(double hz);
  // The plan the controls say, or why there is none.
  bool planFromControls(ResponsePlan& plan, std::wstring& problem) const;
  // title and files: the texts of the dialog's caption and of the files' kind.
  void exportWithDialog(UINT title, const wchar_t* fileName, UINT files, const wchar_t* extension,
                        bool (ResponseWindow::*write)(const std::wstring&));
  bool reportWrite(const std::wstring& path, bool ok);

  WindowTexts texts_;
  hid::Win32EventLoop loop_;
  Win32ResponseLoop driverLoop_{loop_};
  Win32ResponseLoop waitLoop_{loop_};
  HWND window_ = nullptr;
  UINT dpi_ = USER_DEFAULT_SCREEN_DPI;
  int exitCode_ = 0;
  win32::OwnedFont font_;
  Controls controls_;
  // The labels and unit texts, laid out with the controls.
  struct Labels {
    HWND gen, from, fromUnit, to, toUnit, steps, settle, settleUnit, input, reference, seriesOhms,
        seriesOhmsUnit;
  } labels_{};
  std::vector<ResponsePoint> points_;  // what was measured; both views draw it
  std::unique_ptr<PlotView> plot_;
  std::unique_ptr<PlotView> distortionPlot_;
  std::unique_ptr<PlotView> impedancePlot_;
  std::unique_ptr<ResponseSession> session_;
};

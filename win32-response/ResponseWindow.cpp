/*
 * Builds the measurement window from plain Win32 controls and connects it to the session. Start
 * reads the fields into a plan and hands it over; the session's events then append to points_,
 * redraw the three views and fill the status bar. The views, the read-out and the exports all work
 * from points_, which is emptied when the next measurement starts. Command-line options are
 * written into the same fields, so they pass the same checks as typed values. Messages reach the
 * object through the window's user data, set late in the constructor and cleared in the
 * destructor.
 */
#include "win32-response/ResponseWindow.h"

#include <commctrl.h>
#include <commdlg.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "plot/PngWriter.h"
#include "plot/RasterCanvas.h"
#include "plot/SvgCanvas.h"
#include "response/ResponseOutput.h"
#include "response/SweepSchedule.h"
#include "win32-response/FileBytes.h"
#include "win32-response/ResponseLimits.h"
#include "win32-response/ResponseReadout.h"
#include "win32-response/SessionWords.h"
#include "win32-response/TextIds.h"
#include "win32-response/WideUtf8.h"
#include "win32/DecimalText.h"
#include "win32/ResourceIds.h"

namespace {

constexpr wchar_t WindowClassName[] = L"TivolanResponse";
// Both styles also go into frameAbout(): if the two places differed, the client area would not get
// the size asked for.
constexpr DWORD WindowStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
constexpr DWORD WindowExStyle = WS_EX_CONTROLPARENT;
// Posted by startSoon().
constexpr UINT StartMessage = WM_APP + 1;

using namespace response_limits;

// The layout, in pixels at 96 DPI (device-independent pixels), scaled to the window's DPI.
constexpr int ClientWidth = 940;
constexpr int ClientHeight = 560;
constexpr int MinClientWidth = 640;
constexpr int MinClientHeight = 460;
constexpr int FontPixels = 12;
constexpr int Margin = 10;
constexpr int LabelWidth = 100;
constexpr int FieldWidth = 200;
constexpr int UnitWidth = 24;
constexpr int RowHeight = 23;
constexpr int RowGap = 6;
constexpr int ButtonWidth = 96;
constexpr int DropDownHeight = 200;  // a combo box's list, below its field
constexpr int GeneratorLabelHeight = 36;
constexpr int ReadoutHeight = 20;
constexpr int TabHeight = 22;
constexpr int TabWidth = 120;
// The status bar's own drawing area; the bar adds its borders.
constexpr int StatusBarHeight = 18;

// The ids arrive in WM_COMMAND, and StartId also answers DM_GETDEFID. The labels and units share
// LabelIds, since they are reached by their handles.
enum ControlId : int {
  GenId = 100,
  FromId,
  ToId,
  StepsId,
  StepsUpDownId,
  LogarithmicId,
  SettleId,
  SettleUpDownId,
  InputId,
  ReferenceId,
  SeriesOhmsId,
  RestoreId,
  StartId,
  StopId,
  ExportCsvId,
  ExportPngId,
  ExportSvgId,
  GeneratorLabelId,
  PlotId,
  DistortionPlotId,
  ImpedancePlotId,
  ViewsId,
  ReadoutId,
  StatusBarId,
  LabelIds = 200,
};

// The reference combo box's entries, in order.
constexpr ReferenceInput ReferenceChoices[] = {ReferenceInput::Left, ReferenceInput::Right,
                                               ReferenceInput::None};

// The buffer has one character more for the terminating null, and the text is then cut to what was
// really copied: "20000" needs 6 characters and ends with 5. An empty or unreadable control gives
// an empty string.
std::wstring textOf(HWND control) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(
      GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
  return text;
}

// The DPI of the monitor the window is on: Windows 10's own call where there is one, else the
// system's.
UINT dpiOf(HWND window) {
  using GetDpiForWindowCall = UINT(WINAPI*)(HWND);
  // Looked up at run time, not linked, so the program also starts on a Windows whose user32.dll
  // lacks the call. The library is loaded already, and this handle is not to be freed.
  const HMODULE user32 = GetModuleHandleW(L"user32.dll");
  const auto getDpiForWindow = reinterpret_cast<GetDpiForWindowCall>(
      reinterpret_cast<void*>(GetProcAddress(user32, "GetDpiForWindow")));
  if (getDpiForWindow != nullptr) {
    if (const UINT dpi = getDpiForWindow(window); dpi != 0) {
      return dpi;
    }
  }
  const HDC dc = GetDC(window);
  const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
  ReleaseDC(window, dc);
  return dpi > 0 ? static_cast<UINT>(dpi) : USER_DEFAULT_SCREEN_DPI;
}

// The window's frame about a client area of that size, with the frame's parts at that DPI:
// Windows 10's own call where there is one, else the system's metrics.
RECT frameAbout(int clientWidth, int clientHeight, UINT dpi) {
  using AdjustForDpiCall = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
  const HMODULE user32 = GetModuleHandleW(L"user32.dll");
  const auto adjustForDpi = reinterpret_cast<AdjustForDpiCall>(
      reinterpret_cast<void*>(GetProcAddress(user32, "AdjustWindowRectExForDpi")));
  // The rectangle grows outwards from the client area, so left and top usually become negative.
  // Callers take right - left and bottom - top as the window's size.
  RECT frame{0, 0, clientWidth, clientHeight};
  if (adjustForDpi == nullptr || !adjustForDpi(&frame, WindowStyle, FALSE, WindowExStyle, dpi)) {
    AdjustWindowRectEx(&frame, WindowStyle, FALSE, WindowExStyle);
  }
  return frame;
}

// LR_SHARED leaves the icon to the system, so nobody destroys it. Without the resource the stock
// application icon is used.
HICON programIcon(HINSTANCE instance, int widthMetric, int heightMetric) {
  const auto icon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(TIVOLAN_ICON_ID),
                                                  IMAGE_ICON, GetSystemMetrics(widthMetric),
                                                  GetSystemMetrics(heightMetric), LR_SHARED));
  return icon != nullptr ? icon : LoadIconW(nullptr, IDI_APPLICATION);
}

// Sizes worked out from the client area go below zero when it is very small, as in a minimized
// window; they are cut to zero here.
void place(HWND control, int left, int top, int width, int height) {
  MoveWindow(control, left, top, std::max(width, 0), std::max(height, 0), TRUE);
}

// "From: "abc" is not between 1 and 23999"
std::wstring outOfRange(const WindowTexts& texts, UINT name, const std::wstring& text, double low,
                        double high) {
  // The limits are shown as whole numbers: 1e6 reads "1000000", where std::to_wstring on the
  // double would add six decimals. A limit with a fraction would be shown rounded.
  return texts.format(TEXT_OUT_OF_RANGE,
                      {texts.text(name), text, std::to_wstring(std::llround(low)),
                       std::to_wstring(std::llround(high))});
}

}  // namespace

// Nested in the class so that a plain callback can reach the private members.
struct ResponseWindow::Procedure {
  static LRESULT CALLBACK run(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Null until the constructor's end and again from the destructor on. Messages in those times
    // get the default handling, so no handler sees a half-built or half-destroyed window.
    auto* form = reinterpret_cast<ResponseWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (form == nullptr) {
      return DefWindowProcW(window, message, wParam, lParam);
    }
    switch (message) {
      case WM_COMMAND:
        form->onCommand(LOWORD(wParam), HIWORD(wParam));
        return 0;
      case WM_NOTIFY: {
        const auto* notice = reinterpret_cast<const NMHDR*>(lParam);
        // The tab control sends this when the user changes the tab, not after TCM_SETCURSEL; code
        // that sets the tab has to call showChosenView() itself.
        if (notice->hwndFrom == form->controls_.views && notice->code == TCN_SELCHANGE) {
          form->showChosenView();
        }
        return 0;
      }
      case WM_SIZE:
        form->layout();
        return 0;
      case StartMessage:
        form->startMeasurement();
        return 0;
      case DM_GETDEFID:
        // Enter in a field presses Start, as in a dialog box (the message loop's dialog keys).
        return MAKELRESULT(StartId, DC_HASDEFID);
      case WM_DPICHANGED: {
        // The monitor's DPI, and where Windows suggests the window goes at it.
        form->applyDpi(HIWORD(wParam));
        const auto* suggested = reinterpret_cast<const RECT*>(lParam);
        SetWindowPos(window, nullptr, suggested->left, suggested->top,
                     suggested->right - suggested->left, suggested->bottom - suggested->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        // Laid out once more, since no WM_SIZE comes when the suggested size equals the present
        // one, while the scaled positions have changed.
        form->layout();
        return 0;
      }
      case WM_GETMINMAXINFO: {
        // The limit applies to the whole window, so the frame is added to the smallest client
        // area: 640 by 460 at 96 DPI, 960 by 690 at 144.
        const RECT frame =
            frameAbout(form->scaled(MinClientWidth), form->scaled(MinClientHeight), form->dpi_);
        auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
        limits->ptMinTrackSize = {frame.right - frame.left, frame.bottom - frame.top};
        return 0;
      }
      case WM_CLOSE:
        DestroyWindow(window);
        return 0;
      case WM_DESTROY:
        // Ends the message loop with this code. closeWith() sets it before it destroys the window.
        PostQuitMessage(form->exitCode_);
        return 0;
      default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
  }
};

// The order matters: the DPI is read from the window, the font needs the DPI, the controls need
// the font, and the session's events write to the controls. Throws when the window cannot be
// created.
ResponseWindow::ResponseWindow(std::unique_ptr<hid::HidBackend> hid,
                               std::unique_ptr<hid::DeviceChangeSource> changes,
                               ResponseSession::CaptureFactory makeCapture, WindowTexts texts)
    : texts_(std::move(texts)) {
  const INITCOMMONCONTROLSEX common{
      sizeof(INITCOMMONCONTROLSEX),
      ICC_STANDARD_CLASSES | ICC_BAR_CLASSES | ICC_UPDOWN_CLASS | ICC_TAB_CLASSES};
  InitCommonControlsEx(&common);
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = &Procedure::run;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hIcon = programIcon(instance, SM_CXICON, SM_CYICON);
  windowClass.hIconSm = programIcon(instance, SM_CXSMICON, SM_CYSMICON);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = WindowClassName;
  // The result is not looked at: a second window finds the class registered already, and without
  // any class CreateWindowExW below fails.
  RegisterClassExW(&windowClass);

  // Created with the unscaled design size, because the DPI is known only once the window exists.
  // It gets its real size after the controls are built.
  window_ = CreateWindowExW(WindowExStyle, WindowClassName, texts_.text(TEXT_CAPTION).c_str(),
                            WindowStyle, CW_USEDEFAULT, CW_USEDEFAULT, ClientWidth, ClientHeight,
                            nullptr, nullptr, instance, nullptr);
  if (window_ == nullptr) {
    throw std::runtime_error("ResponseWindow: the window cannot be created");
  }
  dpi_ = dpiOf(window_);
  font_ = win32::MakeFont(L"MS Shell Dlg 2", scaled(FontPixels), false);
  buildControls();
  // The designed client area at the window's DPI.
  const RECT frame = frameAbout(scaled(ClientWidth), scaled(ClientHeight), dpi_);
  SetWindowPos(window_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);

  ResponseSession::Events events;
  events.stepStarted = [this](std::size_t step, std::size_t steps, double hz) {
    setStatus(texts_.format(TEXT_STEP_OF,
                            {std::to_wstring(step), std::to_wstring(steps), texts_.number(hz, 3)}));
  };
  events.measured = [this](const ResponsePoint& point) {
    // The views were given points_ when they were built; here they are only told that it changed,
    // so the point has to be added first.
    points_.push_back(point);
    for (PlotView* view : views()) {
      view->changed();
    }
  };
  events.ended = [this](const SessionEnd& end) {
    // The controls are enabled and the status is set before the hook runs. The hook may export,
    // which replaces the status text, or close the window, so nothing may follow it here.
    setRunning(false);
    const std::wstring shown = sessionEndWords(texts_, end);
    setStatus(shown);
    if (measurementEnded) {
      measurementEnded(end.ok(), shown);
    }
  };
  events.generatorChanged = [this](const GeneratorState& state) {
    SetWindowTextW(controls_.generator, generatorWords(texts_, state).c_str());
  };
  session_ = std::make_unique<ResponseSession>(loop_, driverLoop_, waitLoop_, std::move(hid),
                                               std::move(changes), std::move(makeCapture),
                                               std::move(events));
  for (const audio::CaptureInput& listed : session_->inputs()) {
    const std::wstring name = win32::WideFromUtf8(listed.device);
    // Searches the whole list, without regard to case, so a device listed twice, or one called
    // "default", appears once.
    if (SendMessageW(controls_.input, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                     reinterpret_cast<LPARAM>(name.c_str())) == CB_ERR) {
      SendMessageW(controls_.input, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    }
  }
  // Events reach the window only now, so building it raises none of them.
  SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  layout();
  setRunning(false);
  // Comes last, since its result is written to the generator label through the events.
  session_->bindFirst();
}

ResponseWindow::~ResponseWindow() {
  // The session goes first, while the controls and views its events write to still exist.
  session_.reset();
  // Cleared before DestroyWindow, so the WM_DESTROY it sends gets the default handling and posts
  // no quit message from a dying object.
  SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
  plot_.reset();
  distortionPlot_.reset();
  impedancePlot_.reset();
  DestroyWindow(window_);
}

void ResponseWindow::Show(int showCommand) {
  ShowWindow(window_, showCommand);
  UpdateWindow(window_);
}

// Rounds to the nearest pixel: 23 stays 23 at 96 DPI and becomes 29 at 120 (28.75).
int ResponseWindow::scaled(int dips) const {
  return MulDiv(dips, static_cast<int>(dpi_), USER_DEFAULT_SCREEN_DPI);
}

HWND ResponseWindow::addControl(const wchar_t* windowClass, const wchar_t* text, DWORD style,
                                int id) {
  // Fields are sunken, as in a dialog box.
  const std::wstring_view kind = windowClass;
  const DWORD exStyle = kind == WC_EDITW || kind == WC_COMBOBOXW ? WS_EX_CLIENTEDGE : 0;
  const HWND control = CreateWindowExW(
      exStyle, windowClass, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, window_,
      reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
  // Without this a control draws in the old system font. It keeps only the handle, so font_ has to
  // live as long as the control uses it.
  SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
  return control;
}

HWND ResponseWindow::addLabel(UINT text) {
  return addUnit(texts_.text(text).c_str());
}

// SS_CENTERIMAGE centers the single line in the row's height, level with the field beside it.
// SS_NOPREFIX shows an ampersand as it is.
HWND ResponseWindow::addUnit(const wchar_t* text) {
  return addControl(WC_STATICW, text, SS_LEFT | SS_NOPREFIX | SS_CENTERIMAGE, LabelIds);
}

void ResponseWindow::buildControls() {
  // Creation order is the tab order, and a label made just before its field names it.
  labels_.gen = addLabel(TEXT_GENERATOR);
  controls_.gen = addControl(WC_COMBOBOXW, L"", CBS_DROPDOWNLIST | WS_TABSTOP | WS_VSCROLL, GenId);
  // The order counts: planFromControls() takes the entry's index plus one as the generator's
  // number, and applyOptions() does the reverse.
  for (const UINT item : {TEXT_GENERATOR_1, TEXT_GENERATOR_2}) {
    SendMessageW(controls_.gen, CB_ADDSTRING, 0,
                 reinterpret_cast<LPARAM>(texts_.text(item).c_str()));
  }
  SendMessageW(controls_.gen, CB_SETCURSEL, 0, 0);

  labels_.from = addLabel(TEXT_FROM);
  controls_.from = addControl(WC_EDITW, L"20", ES_AUTOHSCROLL | WS_TABSTOP, FromId);
  labels_.fromUnit = addUnit(L"Hz");
  labels_.to = addLabel(TEXT_TO);
  controls_.to = addControl(WC_EDITW, L"20000", ES_AUTOHSCROLL | WS_TABSTOP, ToId);
  labels_.toUnit = addUnit(L"Hz");

  // UDS_SETBUDDYINT writes the position into the edit. UDS_NOTHOUSANDS keeps a thousand as "1000",
  // without a separator that the parsing would have to understand.
  constexpr DWORD UpDownStyle =
      UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS | UDS_NOTHOUSANDS | UDS_HOTTRACK;
  labels_.steps = addLabel(TEXT_STEPS);
  // ES_NUMBER stops typed letters but not pasted ones, so planFromControls() still checks the
  // text.
  controls_.steps = addControl(WC_EDITW, L"31", ES_NUMBER | ES_AUTOHSCROLL | WS_TABSTOP, StepsId);
  controls_.stepsUpDown = addControl(UPDOWN_CLASSW, L"", UpDownStyle, StepsUpDownId);
  SendMessageW(controls_.stepsUpDown, UDM_SETBUDDY, reinterpret_cast<WPARAM>(controls_.steps), 0);
  SendMessageW(controls_.stepsUpDown, UDM_SETRANGE32, MinSteps, MaxSteps);
  SendMessageW(controls_.stepsUpDown, UDM_SETPOS32, 0, 31);
  controls_.logarithmic = addControl(WC_BUTTONW, texts_.text(TEXT_LOGARITHMIC).c_str(),
                                     BS_AUTOCHECKBOX | WS_TABSTOP, LogarithmicId);
  SendMessageW(controls_.logarithmic, BM_SETCHECK, BST_CHECKED, 0);

  labels_.settle = addLabel(TEXT_SETTLING_TIME);
  controls_.settle =
      addControl(WC_EDITW, L"100", ES_NUMBER | ES_AUTOHSCROLL | WS_TABSTOP, SettleId);
  controls_.settleUpDown = addControl(UPDOWN_CLASSW, L"", UpDownStyle, SettleUpDownId);
  SendMessageW(controls_.settleUpDown, UDM_SETBUDDY, reinterpret_cast<WPARAM>(controls_.settle), 0);
  SendMessageW(controls_.settleUpDown, UDM_SETRANGE32, 0, MaxSettleMs);
  // Set after the range, because a position outside the range is cut to it: 100 has to lie within
  // 0 to 10000 first.
  SendMessageW(controls_.settleUpDown, UDM_SETPOS32, 0, 100);
  labels_.settleUnit = addUnit(L"ms");

  labels_.input = addLabel(TEXT_CAPTURE_DEVICE);
  // CBS_DROPDOWN lets the user type a name that is not listed. The text itself goes into the plan,
  // whichever way it got there.
  controls_.input = addControl(WC_COMBOBOXW, L"",
                               CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_TABSTOP | WS_VSCROLL, InputId);
  // Not taken from the translated texts, because this word is passed on as the device's name.
  SendMessageW(controls_.input, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"default"));
  SendMessageW(controls_.input, CB_SETCURSEL, 0, 0);

  labels_.reference = addLabel(TEXT_REFERENCE_INPUT);
  controls_.reference =
      addControl(WC_COMBOBOXW, L"", CBS_DROPDOWNLIST | WS_TABSTOP | WS_VSCROLL, ReferenceId);
  // The same order as ReferenceChoices, which turns the chosen index into the value.
  for (const UINT item : {TEXT_LEFT_INPUT, TEXT_RIGHT_INPUT, TEXT_NO_REFERENCE}) {
    SendMessageW(controls_.reference, CB_ADDSTRING, 0,
                 reinterpret_cast<LPARAM>(texts_.text(item).c_str()));
  }
  SendMessageW(controls_.reference, CB_SETCURSEL, 0, 0);
  labels_.seriesOhms = addLabel(TEXT_SERIES_RESISTOR);
  // Starts empty, which means that no impedance is measured.
  controls_.seriesOhms = addControl(WC_EDITW, L"", ES_AUTOHSCROLL | WS_TABSTOP, SeriesOhmsId);
  labels_.seriesOhmsUnit = addUnit(L"\u03a9");
  controls_.restore = addControl(WC_BUTTONW, texts_.text(TEXT_RESTORE).c_str(),
                                 BS_AUTOCHECKBOX | WS_TABSTOP, RestoreId);
  SendMessageW(controls_.restore, BM_SETCHECK, BST_CHECKED, 0);

  controls_.start = addControl(WC_BUTTONW, texts_.text(TEXT_START).c_str(),
                               BS_DEFPUSHBUTTON | WS_TABSTOP, StartId);
  controls_.stop =
      addControl(WC_BUTTONW, texts_.text(TEXT_STOP).c_str(), BS_PUSHBUTTON | WS_TABSTOP, StopId);
  controls_.exportCsv = addControl(WC_BUTTONW, texts_.text(TEXT_EXPORT_CSV_BUTTON).c_str(),
                                   BS_PUSHBUTTON | WS_TABSTOP, ExportCsvId);
  controls_.exportPng = addControl(WC_BUTTONW, texts_.text(TEXT_EXPORT_PNG_BUTTON).c_str(),
                                   BS_PUSHBUTTON | WS_TABSTOP, ExportPngId);
  controls_.exportSvg = addControl(WC_BUTTONW, texts_.text(TEXT_EXPORT_SVG_BUTTON).c_str(),
                                   BS_PUSHBUTTON | WS_TABSTOP, ExportSvgId);
  // Device text: shown as it is, never with an ampersand taken for a mnemonic.
  controls_.generator =
      addControl(WC_STATICW, L"", SS_LEFT | SS_NOPREFIX | SS_EDITCONTROL, GeneratorLabelId);

  // The tabs: a strip of their own above the views, as the Qt window's tab bar.
  controls_.views = addControl(WC_TABCONTROLW, L"", TCS_FIXEDWIDTH | WS_TABSTOP, ViewsId);
  const std::wstring gainAndPhase = texts_.text(TEXT_GAIN_AND_PHASE);
  const std::wstring distortion = texts_.text(TEXT_DISTORTION);
  const std::wstring impedance = texts_.text(TEXT_IMPEDANCE);
  // The impedance's tab comes while a measurement takes the impedance (showImpedanceTab).
  for (const std::wstring* caption : {&gainAndPhase, &distortion}) {
    addTab(*caption);
  }
  const auto pointed = [this](double hz) { showReadout(hz); };
  // Each view is named for screen readers by its tab's caption.
  plot_ = std::make_unique<PlotView>(window_, PlotId, gainAndPhase.c_str(), BodeDrawing, points_,
                                     pointed);
  distortionPlot_ = std::make_unique<PlotView>(window_, DistortionPlotId, distortion.c_str(),
                                               DistortionDrawing, points_, pointed);
  impedancePlot_ = std::make_unique<PlotView>(window_, ImpedancePlotId, impedance.c_str(),
                                              ImpedanceDrawing, points_, pointed);
  ShowWindow(distortionPlot_->handle(), SW_HIDE);
  ShowWindow(impedancePlot_->handle(), SW_HIDE);
  controls_.readout =
      addControl(WC_STATICW, L"", SS_LEFTNOWORDWRAP | SS_NOPREFIX | SS_CENTERIMAGE, ReadoutId);
  controls_.statusBar = addControl(STATUSCLASSNAMEW, L"", SBARS_SIZEGRIP, StatusBarId);
}

// Changes the font but moves nothing; the caller lays the window out afterwards. Each direct child
// has to be sent the new font, since the controls hold the handle they were given before.
void ResponseWindow::applyDpi(UINT dpi) {
  dpi_ = dpi;
  font_ = win32::MakeFont(L"MS Shell Dlg 2", scaled(FontPixels), false);
  for (HWND child = GetWindow(window_, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), TRUE);
  }
}

// Places the fields in a column on the left and the tabs, views and read-out in the rest. At 96
// DPI a row and its gap take 29 pixels, so the ten rows of fields end at 300, the two rows of
// buttons at 364, and the generator label at 400.
void ResponseWindow::layout() {
  RECT client;
  GetClientRect(window_, &client);
  // The status bar works out its own place and height on WM_SIZE, so it is asked first and
  // measured afterwards; the views' height depends on the result.
  SendMessageW(controls_.statusBar, SB_SETMINHEIGHT, static_cast<WPARAM>(scaled(StatusBarHeight)),
               0);
  SendMessageW(controls_.statusBar, WM_SIZE, 0, 0);
  RECT bar;
  GetWindowRect(controls_.statusBar, &bar);
  const int barHeight = bar.bottom - bar.top;

  const int margin = scaled(Margin);
  const int row = scaled(RowHeight);
  const int gap = scaled(RowGap);
  const int labelLeft = margin;
  const int fieldLeft = labelLeft + scaled(LabelWidth);
  const int fieldWidth = scaled(FieldWidth);
  const int unitWidth = scaled(UnitWidth);
  const int dropDown = scaled(DropDownHeight);
  int top = margin;
  const auto next = [&] { top += row + gap; };
  const auto labelled = [&](HWND label, HWND field, int width, int height) {
    place(label, labelLeft, top, fieldLeft - labelLeft, row);
    place(field, fieldLeft, top, width, height);
  };

  // A combo box's height includes its open list, so it is given the list's height and not the
  // row's. The closed field keeps its own height.
  labelled(labels_.gen, controls_.gen, fieldWidth, dropDown);
  next();
  for (const auto& [label, field, unit] :
       {std::tuple{labels_.from, controls_.from, labels_.fromUnit},
        std::tuple{labels_.to, controls_.to, labels_.toUnit}}) {
    // The edit gives up the unit's width: at 96 DPI it runs from 110 to 286, and the unit follows
    // after the gap at 292.
    labelled(label, field, fieldWidth - unitWidth, row);
    place(unit, fieldLeft + fieldWidth - unitWidth + gap, top, unitWidth, row);
    next();
  }
  labelled(labels_.steps, controls_.steps, fieldWidth - unitWidth, row);
  // The up-down control sits at the edit's right end, inside the width given to the edit.
  SendMessageW(controls_.stepsUpDown, UDM_SETBUDDY, reinterpret_cast<WPARAM>(controls_.steps), 0);
  next();
  place(controls_.logarithmic, fieldLeft, top, fieldWidth, row);
  next();
  labelled(labels_.settle, controls_.settle, fieldWidth - unitWidth, row);
  SendMessageW(controls_.settleUpDown, UDM_SETBUDDY, reinterpret_cast<WPARAM>(controls_.settle), 0);
  place(labels_.settleUnit, fieldLeft + fieldWidth - unitWidth + gap, top, unitWidth, row);
  next();
  labelled(labels_.input, controls_.input, fieldWidth, dropDown);
  next();
  labelled(labels_.reference, controls_.reference, fieldWidth, dropDown);
  next();
  labelled(labels_.seriesOhms, controls_.seriesOhms, fieldWidth - unitWidth, row);
  place(labels_.seriesOhmsUnit, fieldLeft + fieldWidth - unitWidth + gap, top, unitWidth, row);
  next();
  place(controls_.restore, fieldLeft, top, fieldWidth + unitWidth, row);
  next();

  const int buttonWidth = scaled(ButtonWidth);
  const int sideWidth = fieldLeft + fieldWidth + unitWidth - labelLeft;
  int left = labelLeft;
  for (HWND button : {controls_.start, controls_.stop}) {
    place(button, left, top, buttonWidth, row + gap / 2);
    left += buttonWidth + gap;
  }
  top += row + gap / 2 + gap;
  left = labelLeft;
  for (HWND button : {controls_.exportCsv, controls_.exportPng, controls_.exportSvg}) {
    place(button, left, top, buttonWidth, row + gap / 2);
    left += buttonWidth + gap;
  }
  top += row + gap / 2 + gap;
  place(controls_.generator, labelLeft, top, sideWidth, scaled(GeneratorLabelHeight));

  // The left side is as wide as the fields or the three export buttons, whichever needs more: at
  // 96 DPI 324 against 300, so the views start at 344.
  const int plotLeft = labelLeft + std::max(sideWidth, 3 * buttonWidth + 2 * gap) + margin;
  const int readout = scaled(ReadoutHeight);
  const int plotBottom = client.bottom - barHeight - readout - gap;
  const int tabs = scaled(TabHeight);
  SendMessageW(controls_.views, TCM_SETITEMSIZE, 0, MAKELPARAM(scaled(TabWidth), tabs - 2));
  place(controls_.views, plotLeft, margin, client.right - margin - plotLeft, tabs);
  const int plotTop = margin + tabs;
  // Hidden views are sized as well, so a change of tab needs no new layout.
  for (const PlotView* view : views()) {
    place(view->handle(), plotLeft, plotTop, client.right - margin - plotLeft,
          plotBottom - plotTop);
  }
  place(controls_.readout, plotLeft, plotBottom + gap / 2, client.right - margin - plotLeft,
        readout);
  InvalidateRect(window_, nullptr, TRUE);
}

void ResponseWindow::onCommand(int id, int notification) {
  // Edits and combo boxes report through the same message with other codes. Only clicks count
  // here.
  if (notification != BN_CLICKED) {
    return;
  }
  switch (id) {
    case StartId:
      startMeasurement();
      break;
    case StopId:
      session_->stop();
      break;
    case ExportCsvId:
      exportWithDialog(TEXT_EXPORT_CSV, L"response.csv", TEXT_CSV_FILES, L"csv",
                       &ResponseWindow::exportCsv);
      break;
    case ExportPngId:
      exportWithDialog(TEXT_EXPORT_PNG, L"response.png", TEXT_PNG_FILES, L"png",
                       &ResponseWindow::exportPng);
      break;
    case ExportSvgId:
      exportWithDialog(TEXT_EXPORT_SVG, L"response.svg", TEXT_SVG_FILES, L"svg",
                       &ResponseWindow::exportSvg);
      break;
    default:
      break;
  }
}

// Returns false at the first field that is wrong, with the text for the status bar in problem;
// plan may then be partly filled and is not to be used. It changes nothing in the window.
bool ResponseWindow::planFromControls(ResponsePlan& plan, std::wstring& problem) const {
  const std::wstring& separator = texts_.decimal();
  const auto frequency = [&](HWND field, UINT name, double& hz) {
    const std::wstring text = textOf(field);
    hz = win32::ParseDecimal(text, separator);
    // Written as a negated "inside", so a NaN is refused too: every comparison with it is false.
    if (!(hz >= LowestHz && hz <= HighestHz)) {
      problem = outOfRange(texts_, name, text, LowestHz, HighestHz);
      return false;
    }
    return true;
  };
  const auto whole = [&](HWND field, UINT name, int low, int high, int& value) {
    const std::wstring text = textOf(field);
    const double number = win32::ParseDecimal(text, separator);
    // A fraction such as 2.5 is refused with the same text as a value out of range. The cast below
    // is exact, because the number is whole and within int limits by then.
    if (!(number >= low && number <= high) || number != std::floor(number)) {
      problem = outOfRange(texts_, name, text, low, high);
      return false;
    }
    value = static_cast<int>(number);
    return true;
  };
  SweepRange range;
  int steps = 0;
  int settleMs = 0;
  // The checks run in the order of the fields and stop at the first failure, so problem describes
  // the topmost wrong field.
  if (!frequency(controls_.from, TEXT_FROM, range.fromHz) ||
      !frequency(controls_.to, TEXT_TO, range.toHz) ||
      !whole(controls_.steps, TEXT_STEPS, MinSteps, MaxSteps, steps) ||
      !whole(controls_.settle, TEXT_SETTLING_TIME, 0, MaxSettleMs, settleMs)) {
    return false;
  }
  range.steps = static_cast<std::size_t>(steps);
  range.logarithmic = SendMessageW(controls_.logarithmic, BM_GETCHECK, 0, 0) == BST_CHECKED;
  auto frequencies = sweepFrequencies(range);
  if (!frequencies) {
    problem = win32::WideFromUtf8(frequencies.problem().message);
    return false;
  }
  plan.gen = static_cast<int>(SendMessageW(controls_.gen, CB_GETCURSEL, 0, 0)) + 1;
  plan.frequencies = std::move(frequencies.value());
  plan.settle = std::chrono::milliseconds(settleMs);
  plan.input = win32::Utf8FromWide(textOf(controls_.input));
  plan.rateHz = RateHz;
  const auto reference = SendMessageW(controls_.reference, CB_GETCURSEL, 0, 0);
  // With nothing selected the index is -1, which the clamp turns into the first entry, the left
  // input.
  plan.reference = ReferenceChoices[std::clamp<LRESULT>(reference, 0, 2)];
  plan.restore = SendMessageW(controls_.restore, BM_GETCHECK, 0, 0) == BST_CHECKED;
  // A series resistor asks for the device's impedance; none, for none.
  if (const std::wstring ohms = textOf(controls_.seriesOhms); !ohms.empty()) {
    const double value = win32::ParseDecimal(ohms, separator);
    if (!(value >= LowestSeriesOhms && value <= HighestSeriesOhms)) {
      problem = outOfRange(texts_, TEXT_SERIES_RESISTOR, ohms, LowestSeriesOhms, HighestSeriesOhms);
      return false;
    }
    plan.seriesOhms = value;
  }
  return true;
}

void ResponseWindow::startMeasurement() {
  if (session_->running()) {
    return;
  }
  ResponsePlan plan;
  std::wstring problem;
  // The plan is read before the old points are cleared, so a wrong field leaves the last
  // measurement on show and open to export.
  if (!planFromControls(plan, problem)) {
    setStatus(problem);
    return;
  }
  points_.clear();
  for (PlotView* view : views()) {
    view->changed();
  }
  SetWindowTextW(controls_.readout, L"");
  showImpedanceTab(plan.seriesOhms.has_value());
  // Before start(), which may fail at once and raise the end from inside the call. The other way
  // round, this line would grey the controls after the measurement had ended.
  setRunning(true);
  session_->start(std::move(plan));
}

// Posted, not called: the measurement begins when the message loop takes the message, after the
// caller has finished its own setup.
void ResponseWindow::startSoon() {
  PostMessageW(window_, StartMessage, 0, 0);
}

// Everything that changes a plan or exports is off during a measurement, and Stop is on just then.
void ResponseWindow::setRunning(bool running) {
  for (HWND control :
       {controls_.gen, controls_.from, controls_.to, controls_.steps, controls_.stepsUpDown,
        controls_.logarithmic, controls_.settle, controls_.settleUpDown, controls_.input,
        controls_.reference, controls_.seriesOhms, controls_.restore, controls_.start,
        controls_.exportCsv, controls_.exportPng, controls_.exportSvg}) {
    EnableWindow(control, running ? FALSE : TRUE);
  }
  EnableWindow(controls_.stop, running ? TRUE : FALSE);
  // The keyboard's focus leaves a control that goes grey for one that works now.
  const HWND focus = GetFocus();
  // IsChild also holds for the edit inside the capture device's combo box, and it leaves the focus
  // alone when it is in another window of this thread.
  if (focus != nullptr && !IsWindowEnabled(focus) && IsChild(window_, focus)) {
    SetFocus(running ? controls_.stop : controls_.start);
  }
}

std::array<PlotView*, 3> ResponseWindow::views() const {
  return {plot_.get(), distortionPlot_.get(), impedancePlot_.get()};
}

PlotView& ResponseWindow::shownView() {
  // Gives -1 when no tab is selected; the clamp makes that the first view.
  const auto chosen = SendMessageW(controls_.views, TCM_GETCURSEL, 0, 0);
  return *views()[static_cast<std::size_t>(std::clamp<LRESULT>(chosen, 0, 2))];
}

void ResponseWindow::addTab(const std::wstring& caption) {
  TCITEMW item{};
  item.mask = TCIF_TEXT;
  // The structure serves for reading and writing, so its pointer is not const. Inserting an item
  // only reads the text.
  item.pszText = const_cast<wchar_t*>(caption.c_str());
  const auto at = SendMessageW(controls_.views, TCM_GETITEMCOUNT, 0, 0);
  SendMessageW(controls_.views, TCM_INSERTITEMW, static_cast<WPARAM>(at),
               reinterpret_cast<LPARAM>(&item));
}

// The number of tabs is the state: two without the impedance, three with it. Asking for what is
// already shown does nothing.
void ResponseWindow::showImpedanceTab(bool shown) {
  constexpr LRESULT ImpedanceTab = 2;
  const auto tabs = SendMessageW(controls_.views, TCM_GETITEMCOUNT, 0, 0);
  if (shown && tabs == ImpedanceTab) {
    addTab(texts_.text(TEXT_IMPEDANCE));
  } else if (!shown && tabs > ImpedanceTab) {
    // The selection leaves the tab before it is deleted, so a selected tab remains. As this sends
    // no notice, the views are switched by hand below.
    if (SendMessageW(controls_.views, TCM_GETCURSEL, 0, 0) == ImpedanceTab) {
      SendMessageW(controls_.views, TCM_SETCURSEL, 0, 0);
    }
    SendMessageW(controls_.views, TCM_DELETEITEM, static_cast<WPARAM>(ImpedanceTab), 0);
    showChosenView();
  }
}

void ResponseWindow::showChosenView() {
  PlotView& shown = shownView();
  for (PlotView* view : views()) {
    ShowWindow(view->handle(), view == &shown ? SW_SHOW : SW_HIDE);
  }
}

void ResponseWindow::showReadout(double hz) {
  // An empty read-out clears the line, so no old values stay when there is nothing to show.
  SetWindowTextW(controls_.readout, responseReadoutAt(texts_, points_, hz).c_str());
}

void ResponseWindow::setStatus(const std::wstring& text) {
  SendMessageW(controls_.statusBar, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

std::wstring ResponseWindow::statusText() const {
  // The length is in the low word and leaves out the null, so the buffer has one character more
  // and is cut back after the copy.
  const auto length = LOWORD(SendMessageW(controls_.statusBar, SB_GETTEXTLENGTHW, 0, 0));
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  SendMessageW(controls_.statusBar, SB_GETTEXTW, 0, reinterpret_cast<LPARAM>(text.data()));
  text.resize(length);
  return text;
}

void ResponseWindow::exportWithDialog(UINT title, const wchar_t* fileName, UINT files,
                                      const wchar_t* extension,
                                      bool (ResponseWindow::*write)(const std::wstring&)) {
  // The filter: the files' name, then their pattern, each ended by a null, and a null to end.
  std::wstring filter = texts_.text(files);
  filter += L'\0';
  filter += L"*.";
  filter += extension;
  filter += L'\0';
  const std::wstring caption = texts_.text(title);
  // Goes in with the suggested name and comes back with the chosen path, so it has to be writable
  // and larger than the name needs.
  std::vector<wchar_t> path(MAX_PATH * 4, L'\0');
  lstrcpynW(path.data(), fileName, static_cast<int>(path.size()));
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof(dialog);
  dialog.hwndOwner = window_;
  dialog.lpstrFilter = filter.c_str();
  dialog.lpstrFile = path.data();
  dialog.nMaxFile = static_cast<DWORD>(path.size());
  dialog.lpstrTitle = caption.c_str();
  dialog.lpstrDefExt = extension;
  // OFN_NOCHANGEDIR keeps the current directory as it was, so relative paths from the command line
  // mean the same after a dialog.
  dialog.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_EXPLORER;
  // False when the user cancels, and then nothing is written and the status bar keeps its text.
  if (GetSaveFileNameW(&dialog)) {
    (this->*write)(path.data());
  }
}

// Hands ok back, so each export can end with this call. The text it sets is what statusText()
// returns right afterwards.
bool ResponseWindow::reportWrite(const std::wstring& path, bool ok) {
  setStatus(texts_.format(ok ? TEXT_WROTE : TEXT_CANNOT_WRITE, {path}));
  return ok;
}

bool ResponseWindow::exportCsv(const std::wstring& path) {
  // Writes what points_ holds, so a measurement stopped halfway gives a file with the steps it
  // reached.
  return reportWrite(path, win32::WriteFileBytes(path, responseCsv(points_)));
}

bool ResponseWindow::exportPng(const std::wstring& path) {
  // Drawn anew on a canvas of fixed size, so the picture does not depend on the window's size or
  // DPI. It shows the chosen tab's drawing, as exportSvg() does.
  RasterCanvas canvas(PlotWidth, PlotHeight);
  shownView().drawing().draw(canvas, points_);
  return reportWrite(path, win32::WriteFileBytes(
                               path, pngBytes(canvas.width(), canvas.height(), canvas.pixels())));
}

bool ResponseWindow::exportSvg(const std::wstring& path) {
  SvgCanvas canvas(PlotWidth, PlotHeight);
  shownView().drawing().draw(canvas, points_);
  return reportWrite(path, win32::WriteFileBytes(path, canvas.document()));
}

// Touches only the fields whose option was given; the others keep the values buildControls() set.
// The values are not checked here but when a measurement starts.
void ResponseWindow::applyOptions(const ResponseOptions& options) {
  const auto write = [](HWND field, double value) {
    char digits[32];
    // Writes the shortest digits that give the same number, 1000 as "1000", and no terminating
    // null, so the length is taken from the returned end.
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    SetWindowTextW(field, win32::WideFromUtf8(std::string_view(digits, end - digits)).c_str());
  };
  if (options.gen) {
    SendMessageW(controls_.gen, CB_SETCURSEL, static_cast<WPARAM>(*options.gen - 1), 0);
  }
  if (options.fromHz) {
    write(controls_.from, *options.fromHz);
  }
  if (options.toHz) {
    write(controls_.to, *options.toHz);
  }
  if (options.steps) {
    write(controls_.steps, *options.steps);
  }
  if (options.linear) {
    SendMessageW(controls_.logarithmic, BM_SETCHECK, BST_UNCHECKED, 0);
  }
  if (options.settleMs) {
    write(controls_.settle, *options.settleMs);
  }
  if (options.input) {
    SetWindowTextW(controls_.input, win32::WideFromUtf8(*options.input).c_str());
  }
  if (options.reference) {
    const auto* chosen =
        std::find(std::begin(ReferenceChoices), std::end(ReferenceChoices), *options.reference);
    // The position in ReferenceChoices is the entry's index: the right input gives 1.
    SendMessageW(controls_.reference, CB_SETCURSEL,
                 static_cast<WPARAM>(chosen - std::begin(ReferenceChoices)), 0);
  }
}

void ResponseWindow::closeWith(int exitCode) {
  // Set first, because DestroyWindow sends WM_DESTROY before it returns, and that handler reads
  // the code.
  exitCode_ = exitCode;
  DestroyWindow(window_);
}

#include "win32/frmMain.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <utility>

#include "device/hid/windows/Win32EventLoop.h"
#include "panel/AccessibleNames.h"
#include "panel/PanelTexts.h"
#include "panel/WindowDesign.h"
#include "win32/AccessibleName.h"
#include "win32/BevelPanel.h"
#include "win32/DisabledText.h"
#include "win32/ResourceIds.h"
#include "win32/Utf16.h"

namespace {

constexpr wchar_t WindowClassName[] = L"TfmMain";

namespace design = panel::design;

constexpr DWORD WindowStyle =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_CLIPCHILDREN;
constexpr DWORD WindowExStyle = WS_EX_CONTROLPARENT;

// Control ids: the label, then the fourteen generator controls in ControlIndex order.
constexpr int LabelId = 50;
constexpr int FirstGeneratorControlId = 100;
// Menu entries without sub-entries or handlers: choosing one does nothing.
constexpr int Fichier1Id = 1;
constexpr int Squence1Id = 2;
constexpr int Aide1Id = 3;

const COLORREF DetectionLabelTextColor = RGB(0, 0, 0);
constexpr UINT_PTR WaveformButtonSubclassId = 1;

int controlIdOf(panel::ControlId id) {
  return FirstGeneratorControlId + static_cast<int>(panel::ControlIndex(id));
}

bool isGeneratorControlId(int controlId) {
  return controlId >= FirstGeneratorControlId &&
         controlId < FirstGeneratorControlId + static_cast<int>(panel::GeneratorControlCount);
}

panel::ControlId generatorControlOf(int controlId) {
  const auto index = static_cast<std::size_t>(controlId - FirstGeneratorControlId);
  return {static_cast<std::uint8_t>(1 + index / panel::RoleCount),
          panel::AllRoles.at(index % panel::RoleCount)};
}

// The program's icon at the size the system draws it there (title bar and taskbar, Alt+Tab); a
// program built without it shows Windows' generic one.
HICON programIcon(HINSTANCE instance, int widthMetric, int heightMetric) {
  const auto icon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(TIVOLAN_ICON_ID),
                                                  IMAGE_ICON, GetSystemMetrics(widthMetric),
                                                  GetSystemMetrics(heightMetric), LR_SHARED));
  return icon != nullptr ? icon : LoadIconW(nullptr, IDI_APPLICATION);
}

RECT bounds(int left, int top, int width, int height) {
  return RECT{left, top, left + width, top + height};
}

// The design's pixels are at 96 dots per inch.
int scaledTo(int dpi, int pixels) {
  return MulDiv(pixels, dpi, 96);
}

RECT scaledPlace(int dpi, const design::Box& box) {
  return bounds(scaledTo(dpi, box.left), scaledTo(dpi, box.top), scaledTo(dpi, box.width),
                scaledTo(dpi, box.height));
}

// The dots per inch of the screen the window is on: Windows 10 tells each window's, earlier
// versions (and a window not yet made) the system's.
int dpiOf(HWND window) {
  using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
  const auto getDpiForWindow = reinterpret_cast<GetDpiForWindowFunction>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  if (window != nullptr && getDpiForWindow != nullptr) {
    const UINT dpi = getDpiForWindow(window);
    if (dpi != 0) {
      return static_cast<int>(dpi);
    }
  }
  const HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : 96;
}

std::wstring wide(std::u16string_view text) {
  return std::wstring(text.begin(), text.end());
}

HWND createControl(HWND parent, const wchar_t* windowClass, const wchar_t* text, DWORD style,
                   const RECT& at, int controlId, HFONT font) {
  const HWND control = CreateWindowExW(0, windowClass, text, WS_CHILD | WS_VISIBLE | style, at.left,
                                       at.top, at.right - at.left, at.bottom - at.top, parent,
                                       reinterpret_cast<HMENU>(static_cast<INT_PTR>(controlId)),
                                       GetModuleHandleW(nullptr), nullptr);
  SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  return control;
}

}  // namespace

struct TfmMain::Procedure {
  // A waveform button's arrow keys move to the next button of its panel and check it, as in any
  // group of radio buttons that check themselves; the buttons check only through onRadioClick.
  static LRESULT CALLBACK waveformButton(HWND button, UINT message, WPARAM wParam, LPARAM lParam,
                                         UINT_PTR /*subclassId*/, DWORD_PTR data) {
    switch (message) {
      case WM_GETDLGCODE:
        return DefSubclassProc(button, message, wParam, lParam) | DLGC_WANTARROWS;
      case WM_KEYDOWN:
        if (wParam == VK_LEFT || wParam == VK_UP || wParam == VK_RIGHT || wParam == VK_DOWN) {
          auto* form = reinterpret_cast<TfmMain*>(data);
          const int step = wParam == VK_LEFT || wParam == VK_UP ? -1 : 1;
          if (form->handlersBound_) {
            form->moveAmongWaveforms(generatorControlOf(GetDlgCtrlID(button)), step);
          }
          return 0;
        }
        break;
      case WM_NCDESTROY:
        RemoveWindowSubclass(button, &Procedure::waveformButton, WaveformButtonSubclassId);
        break;
      default:
        break;
    }
    return DefSubclassProc(button, message, wParam, lParam);
  }

  static LRESULT CALLBACK run(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* form = reinterpret_cast<TfmMain*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (form == nullptr) {
      return DefWindowProcW(window, message, wParam, lParam);
    }
    switch (message) {
      case WM_COMMAND:
        form->onCommand(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
        return 0;
      case WM_DPICHANGED:
        // Moved to a screen of another resolution (or its resolution changed): the layout
        // follows, and the window takes the place Windows suggests for it.
        form->placeAt(HIWORD(wParam), reinterpret_cast<const RECT*>(lParam));
        return 0;
      case WM_CTLCOLORSTATIC:
        if (reinterpret_cast<HWND>(lParam) == form->lblDeviceState) {
          return reinterpret_cast<LRESULT>(form->labelColours(reinterpret_cast<HDC>(wParam)));
        }
        break;
      case WM_CLOSE:
        if (form->handlersBound_) {
          form->core_->FormClose();
        }
        // Closing the window ends the program.
        DestroyWindow(window);
        return 0;
      case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
      default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
  }
};

TfmMain::TfmMain(std::unique_ptr<hid::HidBackend> backend,
                 std::unique_ptr<hid::DeviceChangeSource> changes, const CoreFactory& makeCore)
    : dpi_(dpiOf(nullptr)) {
  makeFonts();
  const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX),
                                      ICC_STANDARD_CLASSES | ICC_BAR_CLASSES | ICC_UPDOWN_CLASS};
  InitCommonControlsEx(&controls);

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
  // A second window of the program (the tests make many) finds the class registered already.
  RegisterClassExW(&windowClass);

  buildMenu();
  // The designed client area, below the menu bar; a fixed single border.
  RECT frame = bounds(0, 0, scaled(design::ClientWidth), scaled(design::ClientHeight));
  AdjustWindowRectEx(&frame, WindowStyle, TRUE, WindowExStyle);
  fmMain_ = CreateWindowExW(WindowExStyle, WindowClassName, wide(design::WindowCaption).c_str(),
                            WindowStyle, CW_USEDEFAULT, CW_USEDEFAULT, frame.right - frame.left,
                            frame.bottom - frame.top, nullptr, MainMenu1, instance, nullptr);
  if (fmMain_ == nullptr) {
    throw std::runtime_error("TfmMain: the window cannot be created");
  }
  SendMessageW(fmMain_, WM_SETFONT, reinterpret_cast<WPARAM>(windowFont_.get()), FALSE);

  buildDetectionPanel();
  for (std::uint8_t generator = 1; generator <= 2; ++generator) {
    buildGeneratorPanel(generator);
  }
  buildStatusBar();
  // The screen the window went to may have another resolution than the system's.
  if (dpiOf(fmMain_) != dpi_) {
    placeAt(dpiOf(fmMain_), nullptr);
  }
  keepDesignedClientHeight();

  auto loop = std::make_unique<hid::Win32EventLoop>();
  core_ = makeCore ? makeCore(*this, std::move(loop), std::move(backend), std::move(changes))
                   : std::make_unique<panel::PanelCore>(*this, std::move(loop), std::move(backend),
                                                        std::move(changes));
  // Events reach the core only now, so building the window raises none of them.
  SetWindowLongPtrW(fmMain_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  handlersBound_ = true;
  core_->FormCreate();
}

TfmMain::~TfmMain() {
  // The controls can still raise events on their way out; no handler of a half-destroyed window
  // may run then.
  handlersBound_ = false;
  core_.reset();
  for (GeneratorControls& generator : generators) {
    generator.freq.reset();
    generator.phase.reset();
    generator.amplitude.reset();
  }
  SetWindowLongPtrW(fmMain_, GWLP_USERDATA, 0);
  DestroyWindow(fmMain_);
}

int TfmMain::scaled(int pixels) const {
  return scaledTo(dpi_, pixels);
}

RECT TfmMain::place(const design::Box& box) const {
  return scaledPlace(dpi_, box);
}

void TfmMain::makeFonts() {
  windowFont_ =
      win32::MakeFont(wide(design::FontFamily).c_str(), scaled(design::WindowFontPixels), false);
  titleFont_ =
      win32::MakeFont(wide(design::FontFamily).c_str(), scaled(design::PanelTitleFontPixels), true);
}

void TfmMain::keepDesignedClientHeight() {
  // A long menu bar could wrap to a second line; the client area keeps its designed size.
  RECT client;
  GetClientRect(fmMain_, &client);
  if (client.bottom != scaled(design::ClientHeight)) {
    RECT window;
    GetWindowRect(fmMain_, &window);
    SetWindowPos(fmMain_, nullptr, 0, 0, window.right - window.left,
                 window.bottom - window.top + scaled(design::ClientHeight) - client.bottom,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

void TfmMain::placeAt(int dpi, const RECT* suggested) {
  dpi_ = dpi;
  // The controls take the new fonts before the old ones go.
  const win32::OwnedFont oldWindowFont = std::move(windowFont_);
  const win32::OwnedFont oldTitleFont = std::move(titleFont_);
  makeFonts();
  const auto move = [](HWND control, const RECT& at) {
    SetWindowPos(control, nullptr, at.left, at.top, at.right - at.left, at.bottom - at.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  };
  const auto setFont = [](HWND control, HFONT font) {
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  };
  setFont(fmMain_, windowFont_.get());
  move(Panel1, place(design::DetectionPanel));
  move(lblDeviceState, place(design::DetectionLabel));
  setFont(lblDeviceState, windowFont_.get());
  for (std::uint8_t n = 1; n <= 2; ++n) {
    const GeneratorControls& g = generators.at(n - 1u);
    move(g.panel, place(design::GeneratorPanels.at(n - 1u).place));
    move(g.title, place(design::PanelTitle));
    setFont(g.title, titleFont_.get());
    for (const panel::Role role : panel::AllRoles) {
      const RECT at = place(design::ControlOf(role).place);
      if (role == panel::Role::Freq || role == panel::Role::Phase ||
          role == panel::Role::Amplitude) {
        field({n, role}).placeAt(at, dpi);
      } else {
        move(controlHandle({n, role}), at);
        setFont(controlHandle({n, role}), windowFont_.get());
      }
    }
  }
  placeStatusBar();
  if (suggested != nullptr) {
    move(fmMain_, *suggested);
  } else {
    RECT frame = bounds(0, 0, scaled(design::ClientWidth), scaled(design::ClientHeight));
    AdjustWindowRectEx(&frame, WindowStyle, TRUE, WindowExStyle);
    SetWindowPos(fmMain_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  InvalidateRect(fmMain_, nullptr, TRUE);
}

void TfmMain::buildMenu() {
  MainMenu1 = CreateMenu();
  AppendMenuW(MainMenu1, MF_STRING, Fichier1Id, wide(design::MenuEntries[0]).c_str());
  AppendMenuW(MainMenu1, MF_STRING, Squence1Id, wide(design::MenuEntries[1]).c_str());
  AppendMenuW(MainMenu1, MF_STRING, Aide1Id, wide(design::MenuEntries[2]).c_str());
}

void TfmMain::buildDetectionPanel() {
  Panel1 = win32::CreateBevelPanel(fmMain_, place(design::DetectionPanel), win32::Bevel::None);
  // Opaque, its caption centred both ways; a double-click rebinds (SS_NOTIFY).
  lblDeviceState =
      createControl(Panel1, WC_STATICW, L"", SS_CENTER | SS_CENTERIMAGE | SS_NOTIFY | SS_NOPREFIX,
                    place(design::DetectionLabel), LabelId, windowFont_.get());
  SetDetectionLabel(std::u16string(panel::DeviceDetectedText), panel::clLime);
}

void TfmMain::buildGeneratorPanel(std::uint8_t n) {
  using panel::Role;
  const design::GeneratorPanel& designed = design::GeneratorPanels.at(n - 1u);
  GeneratorControls& g = generators.at(n - 1u);
  const HFONT font = windowFont_.get();
  const auto makeButton = [&](Role role, DWORD style) {
    const design::Control control = design::ControlOf(role);
    const HWND button =
        createControl(g.panel, WC_BUTTONW, wide(control.text).c_str(), style | WS_TABSTOP,
                      place(control.place), controlIdOf({n, role}), font);
    if (design::CheckedAtStart(role)) {
      SendMessageW(button, BM_SETCHECK, BST_CHECKED, 0);
    }
    win32::KeepTextReadableWhenDisabled(button);
    return button;
  };
  const auto makeField = [&](Role role) {
    const design::Control control = design::ControlOf(role);
    const design::FieldValues values = design::FieldValuesOf({n, role});
    auto field = std::make_unique<win32::FloatSpinEdit>(g.panel, controlIdOf({n, role}),
                                                        place(control.place), dpi_);
    field->setCaption(wide(control.text).c_str());
    field->setFloatRange(values.minimum, values.maximum);
    field->setFloatValue(values.start);
    return field;
  };

  g.panel = win32::CreateBevelPanel(fmMain_, place(designed.place), win32::Bevel::Lowered);
  g.title = createControl(g.panel, WC_STATICW, wide(designed.title).c_str(),
                          SS_CENTER | SS_NOPREFIX, place(design::PanelTitle), 0, titleFont_.get());
  // Created in tab order: the check box, the three fields, then the waveform buttons.
  g.enabled = makeButton(Role::Enabled, BS_AUTOCHECKBOX | WS_GROUP);
  g.freq = makeField(Role::Freq);
  g.phase = makeField(Role::Phase);
  g.amplitude = makeField(Role::Amplitude);

  // Each panel is one group of radio buttons. They check themselves only through onRadioClick,
  // so a click on the checked one raises nothing.
  g.sine = makeButton(Role::Sine, BS_RADIOBUTTON | WS_GROUP);
  g.triangle = makeButton(Role::Triangle, BS_RADIOBUTTON);
  g.square = makeButton(Role::Square, BS_RADIOBUTTON);
  for (const HWND button : {g.sine, g.triangle, g.square}) {
    SetWindowSubclass(button, &Procedure::waveformButton, WaveformButtonSubclassId,
                      reinterpret_cast<DWORD_PTR>(this));
  }
  nameForScreenReaders(n);
}

void TfmMain::nameForScreenReaders(std::uint8_t n) {
  // As the Qt window names them: the panel after its title, each control after its own text and
  // the panel's title.
  const std::u16string_view title = design::GeneratorPanels.at(n - 1u).title;
  const GeneratorControls& g = generators.at(n - 1u);
  win32::SetAccessibleName(g.panel, wide(title));
  for (const panel::Role role : panel::AllRoles) {
    const std::wstring name =
        wide(panel::GeneratorControlName(design::ControlOf(role).text, title));
    switch (role) {
      case panel::Role::Freq:
      case panel::Role::Phase:
      case panel::Role::Amplitude:
        field({n, role}).setAccessibleName(name);
        break;
      default:
        win32::SetAccessibleName(controlHandle({n, role}), name);
        break;
    }
  }
}

void TfmMain::buildStatusBar() {
  // Placed by hand at the designed height; its text is in the system's status-bar font.
  sbMain = CreateWindowExW(0, STATUSCLASSNAMEW, L"",
                           WS_CHILD | WS_VISIBLE | CCS_NORESIZE | CCS_NOPARENTALIGN, 0, 0, 0, 0,
                           fmMain_, nullptr, GetModuleHandleW(nullptr), nullptr);
  placeStatusBar();
}

void TfmMain::placeStatusBar() {
  SetWindowPos(sbMain, nullptr, 0, scaled(design::ClientHeight - design::StatusBarHeight),
               scaled(design::ClientWidth), scaled(design::StatusBarHeight),
               SWP_NOZORDER | SWP_NOACTIVATE);
  // Two panels as designed; the last one stretches to the right edge.
  const std::array<int, 2> rightEdges = {scaled(design::StatusPanelWidth), -1};
  SendMessageW(sbMain, SB_SETPARTS, rightEdges.size(), reinterpret_cast<LPARAM>(rightEdges.data()));
}

void TfmMain::Show(int showCommand) {
  ShowWindow(fmMain_, showCommand);
  UpdateWindow(fmMain_);
  // The program never hides the window, so the first showing is the only one that counts.
  if (!shownOnce_) {
    shownOnce_ = true;
    core_->FormShow();
  }
}

void TfmMain::SetCaption(const std::wstring& caption) {
  SetWindowTextW(fmMain_, caption.c_str());
}

void TfmMain::onCommand(int controlId, int notification, HWND control) {
  if (!handlersBound_ || control == nullptr) {
    return;  // a menu entry, or a window on its way up or down
  }
  if (controlId == LabelId) {
    if (notification == STN_DBLCLK) {
      core_->LabelDoubleClick();
    }
    return;
  }
  if (!isGeneratorControlId(controlId)) {
    return;
  }
  const panel::ControlId id = generatorControlOf(controlId);
  switch (id.role) {
    case panel::Role::Enabled:
      // The check box has toggled itself.
      if (notification == BN_CLICKED) {
        core_->ControlEvent(id);
      }
      break;
    case panel::Role::Sine:
    case panel::Role::Triangle:
    case panel::Role::Square:
      if (notification == BN_CLICKED) {
        onRadioClick(id);
      }
      break;
    default:
      if (notification == EN_CHANGE) {
        core_->ControlEvent(id);
      }
      break;
  }
}

void TfmMain::moveAmongWaveforms(panel::ControlId from, int step) {
  // Sine, triangle, square and round again, in either direction.
  constexpr std::array<panel::Role, 3> waveforms = {panel::Role::Sine, panel::Role::Triangle,
                                                    panel::Role::Square};
  const auto at = std::find(waveforms.begin(), waveforms.end(), from.role) - waveforms.begin();
  const auto next =
      (at + step + static_cast<long>(waveforms.size())) % static_cast<long>(waveforms.size());
  const panel::ControlId to{from.gen, waveforms.at(static_cast<std::size_t>(next))};
  SetFocus(controlHandle(to));
  onRadioClick(to);
}

void TfmMain::onRadioClick(panel::ControlId button) {
  if (!Checked(button)) {
    Check(button);
  }
}

HWND TfmMain::controlHandle(panel::ControlId id) const {
  const GeneratorControls& g = generators.at(id.gen - 1u);
  switch (id.role) {
    case panel::Role::Enabled:
      return g.enabled;
    case panel::Role::Sine:
      return g.sine;
    case panel::Role::Triangle:
      return g.triangle;
    case panel::Role::Square:
      return g.square;
    case panel::Role::Freq:
      return g.freq->handle();
    case panel::Role::Phase:
      return g.phase->handle();
    case panel::Role::Amplitude:
      return g.amplitude->handle();
  }
  throw std::invalid_argument("TfmMain: no such control");
}

win32::FloatSpinEdit& TfmMain::field(panel::ControlId id) const {
  const GeneratorControls& g = generators.at(id.gen - 1u);
  switch (id.role) {
    case panel::Role::Freq:
      return *g.freq;
    case panel::Role::Phase:
      return *g.phase;
    case panel::Role::Amplitude:
      return *g.amplitude;
    default:
      throw std::invalid_argument("TfmMain: not a numeric field");
  }
}

void TfmMain::SetEnabled(panel::ControlId id, bool enabled) {
  EnableWindow(controlHandle(id), enabled);
}

bool TfmMain::Checked(panel::ControlId id) const {
  if (id.role != panel::Role::Enabled && id.role != panel::Role::Sine &&
      id.role != panel::Role::Triangle && id.role != panel::Role::Square) {
    throw std::invalid_argument("TfmMain: not a check box or radio button");
  }
  return SendMessageW(controlHandle(id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void TfmMain::Check(panel::ControlId id) {
  if (id.role != panel::Role::Sine && id.role != panel::Role::Triangle &&
      id.role != panel::Role::Square) {
    throw std::invalid_argument("TfmMain: not a radio button");
  }
  if (Checked(id)) {
    return;
  }
  // As a user's click does: the siblings first, then the button, then its click event.
  for (const panel::Role role : {panel::Role::Sine, panel::Role::Triangle, panel::Role::Square}) {
    const panel::ControlId sibling{id.gen, role};
    SendMessageW(controlHandle(sibling), BM_SETCHECK, sibling == id ? BST_CHECKED : BST_UNCHECKED,
                 0);
  }
  if (handlersBound_) {
    core_->ControlEvent(id);
  }
}

double TfmMain::FloatValue(panel::ControlId id) const {
  return field(id).FloatValue();
}

void TfmMain::SetFloatValue(panel::ControlId id, double value) {
  field(id).setFloatValue(value);
}

bool TfmMain::Shows(panel::ControlId id, double value) const {
  const win32::FloatSpinEdit& shown = field(id);
  const std::wstring text = win32::FloatSpinEdit::formatValue(value);
  return shown.text() == text || win32::FloatSpinEdit::formatValue(shown.FloatValue()) == text;
}

void TfmMain::SetDetectionLabel(const std::u16string& caption, panel::Rgb colour) {
  if (!labelBrush_ || colour != labelColour_) {
    labelColour_ = colour;
    labelBrush_ = win32::MakeBrush(RGB(colour.r, colour.g, colour.b));
  }
  SetWindowTextW(lblDeviceState, win32::WideFromUtf16(caption).c_str());
  InvalidateRect(lblDeviceState, nullptr, TRUE);
}

HBRUSH TfmMain::labelColours(HDC dc) const {
  SetTextColor(dc, DetectionLabelTextColor);
  SetBkColor(dc, RGB(labelColour_.r, labelColour_.g, labelColour_.b));
  return labelBrush_.get();
}

void TfmMain::SetStatusText(int panel, const std::u16string& text) {
  SendMessageW(sbMain, SB_SETTEXTW, static_cast<WPARAM>(panel),
               reinterpret_cast<LPARAM>(win32::WideFromUtf16(text).c_str()));
}

void TfmMain::ShowHandlerError(const std::u16string& text) {
  std::wstring caption(GetWindowTextLengthW(fmMain_) + 1, L'\0');
  caption.resize(static_cast<std::size_t>(
      GetWindowTextW(fmMain_, caption.data(), static_cast<int>(caption.size()))));
  MessageBoxW(fmMain_, win32::WideFromUtf16(text).c_str(), caption.c_str(), MB_OK | MB_ICONERROR);
}

void TfmMain::Log(const std::u16string& line) {
  // The standard error, for a bench where the program was started from a console; a debugger
  // sees it too.
  const std::wstring wide = win32::WideFromUtf16(u"tivolan: " + line + u"\n");
  OutputDebugStringW(wide.c_str());
  std::fputs(hid::utf8FromUtf16(u"tivolan: " + line + u"\n").c_str(), stderr);
}

void TfmMain::ProcessMessages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      // Left for the program's own loop, which ends on it.
      PostQuitMessage(static_cast<int>(message.wParam));
      return;
    }
    if (!IsDialogMessageW(fmMain_, &message)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
}

#include "win32/FloatSpinEdit.h"

#include <commctrl.h>

#include <algorithm>
#include <utility>

#include "win32/AccessibleName.h"
#include "win32/DecimalText.h"
#include "win32/DisabledText.h"

namespace win32 {

namespace {

constexpr wchar_t FrameClassName[] = L"TivolanFloatSpinEdit";
// Sizes are pixels at 96 dots per inch, like every position of the window's fixed layout (20 pt
// and 8 pt), scaled to the field's dots per inch.
constexpr wchar_t FieldFontFamily[] = L"Courier New";
constexpr int FieldFontPixels = 27;
constexpr wchar_t CaptionFontFamily[] = L"Tahoma";
constexpr int CaptionFontPixels = 11;

constexpr double Increment = 0.1;
constexpr double PageIncrement = 1.0;
constexpr int SpinButtonWidth = 32;
constexpr int CaptionGap = 4;
// The up-down control only tells which way it was pressed: its position stays in the middle of a
// range it never reaches the end of.
constexpr int UpDownMiddle = 50;
constexpr int UpDownRange = 100;
constexpr UINT_PTR EditSubclassId = 1;

const COLORREF clLime = RGB(0, 255, 0);
const COLORREF clBlack = RGB(0, 0, 0);
const COLORREF clSilver = RGB(192, 192, 192);
const COLORREF DisabledFieldTextColor = RGB(64, 64, 64);
constexpr UINT_PTR CaptionSubclassId = 2;

FloatSpinEdit* fieldOf(HWND frame) {
  return reinterpret_cast<FloatSpinEdit*>(GetWindowLongPtrW(frame, GWLP_USERDATA));
}

std::wstring windowText(HWND window) {
  const int length = GetWindowTextLengthW(window);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const int copied = GetWindowTextW(window, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(copied > 0 ? copied : 0));
  return text;
}

std::wstring clipboardText(HWND owner) {
  std::wstring text;
  if (!OpenClipboard(owner)) {
    return text;
  }
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
      text = chars;
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return text;
}

bool allNumberCharacters(const std::wstring& text) {
  const std::wstring separator = UserDecimalSeparator();
  for (const wchar_t c : text) {
    if (!IsNumberCharacter(c, separator)) {
      return false;
    }
  }
  return true;
}

// Whether the focus went to another top-level window (a message box, another program): the field
// has not lost it within its own window, and keeps its look and its text.
bool focusLeftTheWindow(HWND field, HWND newFocus) {
  return newFocus != nullptr && GetAncestor(newFocus, GA_ROOT) != GetAncestor(field, GA_ROOT);
}

void registerFrameClass(WNDPROC procedure) {
  WNDCLASSEXW frameClass{};
  frameClass.cbSize = sizeof(frameClass);
  frameClass.lpfnWndProc = procedure;
  frameClass.hInstance = GetModuleHandleW(nullptr);
  frameClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  frameClass.lpszClassName = FrameClassName;
  // Registered once per program; later fields find it.
  RegisterClassExW(&frameClass);
}

}  // namespace

struct FloatSpinEdit::Procedures {
  static LRESULT CALLBACK frame(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    FloatSpinEdit* field = fieldOf(window);
    if (field == nullptr) {
      return DefWindowProcW(window, message, wParam, lParam);
    }
    switch (message) {
      case WM_COMMAND:
        if (reinterpret_cast<HWND>(lParam) == field->edit_ && HIWORD(wParam) == EN_CHANGE) {
          field->notifyChange();
          return 0;
        }
        break;
      case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header->hwndFrom == field->upDown_ && header->code == UDN_DELTAPOS) {
          const auto* change = reinterpret_cast<const NMUPDOWN*>(lParam);
          if (change->iDelta != 0) {
            field->stepBy(change->iDelta > 0 ? 1 : -1);
          }
          // The up-down control's own position stays where it is.
          return TRUE;
        }
        break;
      }
      case WM_CTLCOLOREDIT:
        return reinterpret_cast<LRESULT>(field->editColours(reinterpret_cast<HDC>(wParam)));
      case WM_CTLCOLORSTATIC:
        // What a disabled edit asks for.
        if (reinterpret_cast<HWND>(lParam) == field->edit_) {
          return reinterpret_cast<LRESULT>(
              field->disabledEditColours(reinterpret_cast<HDC>(wParam)));
        }
        break;
      case WM_ERASEBKGND: {
        // Around the edit, the frame shows the edit's own background.
        RECT area;
        GetClientRect(window, &area);
        const auto dc = reinterpret_cast<HDC>(wParam);
        const HBRUSH brush =
            IsWindowEnabled(window) ? field->editColours(dc) : field->disabledEditColours(dc);
        FillRect(dc, &area, brush);
        return TRUE;
      }
      case WM_ENABLE:
        field->enableParts(wParam != FALSE);
        return 0;
      case WM_SETFOCUS:
        // Clicking the frame or its caption's mnemonic lands in the edit.
        SetFocus(field->edit_);
        return 0;
      case WM_MOUSEWHEEL:
        // The wheel may turn over any of the parts; it steps the field as a whole.
        if (IsWindowEnabled(window)) {
          field->turnWheel(GET_WHEEL_DELTA_WPARAM(wParam));
        }
        return 0;
      default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
  }

  static LRESULT CALLBACK edit(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                               UINT_PTR /*subclassId*/, DWORD_PTR data) {
    auto* field = reinterpret_cast<FloatSpinEdit*>(data);
    switch (message) {
      case WM_KEYDOWN:
        switch (wParam) {
          case VK_UP:
            field->stepBy(1);
            return 0;
          case VK_DOWN:
            field->stepBy(-1);
            return 0;
          case VK_PRIOR:
            field->pageStepBy(1);
            return 0;
          case VK_NEXT:
            field->pageStepBy(-1);
            return 0;
          default:
            break;
        }
        break;
      case WM_CHAR: {
        // Control characters (Backspace, Ctrl+C, Ctrl+V...) keep their meaning; a printable one
        // must be able to be part of a number. Whether the text reads as one is FloatValue's
        // business.
        const auto c = static_cast<wchar_t>(wParam);
        if (c >= L' ' && !IsNumberCharacter(c, UserDecimalSeparator())) {
          return 0;
        }
        break;
      }
      case WM_PASTE:
        if (!allNumberCharacters(clipboardText(window))) {
          return 0;
        }
        break;
      case WM_SETFOCUS: {
        const LRESULT result = DefSubclassProc(window, message, wParam, lParam);
        field->showFocusedLook(true);
        return result;
      }
      case WM_KILLFOCUS: {
        const LRESULT result = DefSubclassProc(window, message, wParam, lParam);
        field->editFocusLeft(reinterpret_cast<HWND>(wParam));
        return result;
      }
      case WM_MOUSEWHEEL:
        if (IsWindowEnabled(window)) {
          field->turnWheel(GET_WHEEL_DELTA_WPARAM(wParam));
        }
        return 0;
      case WM_PAINT:
        // A disabled edit draws its text in the system's grey whatever colour its parent gives
        // it: on the field's silver that is no longer readable. It shows no caret or selection
        // then, so its text alone is drawn here.
        if (!IsWindowEnabled(window)) {
          field->paintDisabledEdit();
          return 0;
        }
        break;
      case WM_NCDESTROY:
        RemoveWindowSubclass(window, &Procedures::edit, EditSubclassId);
        break;
      default:
        break;
    }
    return DefSubclassProc(window, message, wParam, lParam);
  }

  // The caption, disabled, in a grey that reads on its background; enabled, as the system draws it.
  static LRESULT CALLBACK caption(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                  UINT_PTR /*subclassId*/, DWORD_PTR data) {
    switch (message) {
      case WM_PAINT:
        if (!IsWindowEnabled(window)) {
          reinterpret_cast<FloatSpinEdit*>(data)->paintDisabledCaption();
          return 0;
        }
        break;
      case WM_ENABLE:
      case WM_SETTEXT: {
        // A label draws itself at once on these, outside WM_PAINT: drawn again here.
        const LRESULT result = DefSubclassProc(window, message, wParam, lParam);
        if (!IsWindowEnabled(window)) {
          RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        }
        return result;
      }
      case WM_NCDESTROY:
        RemoveWindowSubclass(window, &Procedures::caption, CaptionSubclassId);
        break;
      default:
        break;
    }
    return DefSubclassProc(window, message, wParam, lParam);
  }
};

FloatSpinEdit::FloatSpinEdit(HWND parent, int controlId, const RECT& bounds, int dpi)
    : parent_(parent),
      controlId_(controlId),
      fieldBackground_(MakeBrush(clBlack)),
      disabledBackground_(MakeBrush(clSilver)) {
  registerFrameClass(&Procedures::frame);
  const HINSTANCE instance = GetModuleHandleW(nullptr);

  // The caption is the parent's child, created first so it comes before the field among the
  // parent's windows, as a label does before what it labels.
  caption_ = CreateWindowExW(0, WC_STATICW, L"", WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 0,
                             0, 0, 0, parent, nullptr, instance, nullptr);
  SetWindowSubclass(caption_, &Procedures::caption, CaptionSubclassId,
                    reinterpret_cast<DWORD_PTR>(this));

  // A one-pixel box, as the field's frame; its tab stop is the edit inside.
  frame_ =
      CreateWindowExW(WS_EX_CONTROLPARENT, FrameClassName, L"",
                      WS_CHILD | WS_VISIBLE | WS_BORDER | WS_GROUP | WS_CLIPCHILDREN, bounds.left,
                      bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top, parent,
                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(controlId)), instance, nullptr);
  SetWindowLongPtrW(frame_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  // Its first text comes with it: building the field is no change of its text.
  edit_ = CreateWindowExW(0, WC_EDITW, formatValue(0.0).c_str(),
                          WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_RIGHT | ES_AUTOHSCROLL, 0, 0, 0,
                          0, frame_, nullptr, instance, nullptr);
  SetWindowSubclass(edit_, &Procedures::edit, EditSubclassId, reinterpret_cast<DWORD_PTR>(this));
  upDown_ = CreateWindowExW(0, UPDOWN_CLASSW, L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, frame_,
                            nullptr, instance, nullptr);
  SendMessageW(upDown_, UDM_SETRANGE32, 0, UpDownRange);
  SendMessageW(upDown_, UDM_SETPOS32, 0, UpDownMiddle);
  placeAt(bounds, dpi);
}

void FloatSpinEdit::placeAt(const RECT& bounds, int dpi) {
  const auto scaled = [dpi](int pixels) { return MulDiv(pixels, dpi, 96); };
  // The parts take the new fonts before the old ones go.
  OwnedFont fieldFont =
      MakeFont(FieldFontFamily, scaled(FieldFontPixels), true, FIXED_PITCH | FF_MODERN);
  OwnedFont captionFont = MakeFont(CaptionFontFamily, scaled(CaptionFontPixels), false);
  SendMessageW(caption_, WM_SETFONT, reinterpret_cast<WPARAM>(captionFont.get()), TRUE);
  SendMessageW(edit_, WM_SETFONT, reinterpret_cast<WPARAM>(fieldFont.get()), TRUE);
  fieldFont_ = std::move(fieldFont);
  captionFont_ = std::move(captionFont);
  captionGap_ = scaled(CaptionGap);

  SetWindowPos(frame_, nullptr, bounds.left, bounds.top, bounds.right - bounds.left,
               bounds.bottom - bounds.top, SWP_NOZORDER | SWP_NOACTIVATE);
  RECT inner;
  GetClientRect(frame_, &inner);
  const int spinWidth = scaled(SpinButtonWidth);
  const int editWidth = inner.right - spinWidth;

  // A single-line edit draws its text at its top: it is as high as a line and centred in the
  // frame, which shows the edit's background around it.
  const HDC dc = GetDC(frame_);
  const HGDIOBJ previous = SelectObject(dc, fieldFont_.get());
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  SelectObject(dc, previous);
  ReleaseDC(frame_, dc);
  const int lineHeight = std::min<int>(metrics.tmHeight, inner.bottom);
  SetWindowPos(edit_, nullptr, 0, (inner.bottom - lineHeight) / 2, editWidth, lineHeight,
               SWP_NOZORDER | SWP_NOACTIVATE);
  // Without a buddy the control makes itself as narrow as its own default when it is created.
  SetWindowPos(upDown_, nullptr, editWidth, 0, spinWidth, inner.bottom,
               SWP_NOZORDER | SWP_NOACTIVATE);
  placeCaption();
  InvalidateRect(frame_, nullptr, TRUE);
}

FloatSpinEdit::~FloatSpinEdit() {
  // What the parts do on their way out is no business of ours any more.
  if (IsWindow(frame_)) {
    SetWindowLongPtrW(frame_, GWLP_USERDATA, 0);
    RemoveWindowSubclass(edit_, &Procedures::edit, EditSubclassId);
    DestroyWindow(frame_);
  }
  if (IsWindow(caption_)) {
    RemoveWindowSubclass(caption_, &Procedures::caption, CaptionSubclassId);
    DestroyWindow(caption_);
  }
}

double FloatSpinEdit::FloatValue() const {
  return ParseDecimal(text(), UserDecimalSeparator());
}

void FloatSpinEdit::setFloatValue(double value) {
  const std::wstring shown = formatValue(value);
  if (shown != text()) {
    SetWindowTextW(edit_, shown.c_str());
  }
}

std::wstring FloatSpinEdit::text() const {
  return windowText(edit_);
}

void FloatSpinEdit::setFloatRange(double minValue, double maxValue) {
  minFloatValue_ = minValue;
  maxFloatValue_ = maxValue;
}

std::wstring FloatSpinEdit::caption() const {
  return windowText(caption_);
}

void FloatSpinEdit::setCaption(const std::wstring& caption) {
  SetWindowTextW(caption_, caption.c_str());
  setAccessibleName(caption);
  placeCaption();
}

void FloatSpinEdit::setAccessibleName(const std::wstring& name) {
  for (const HWND part : {frame_, edit_, upDown_}) {
    SetAccessibleName(part, name);
  }
}

void FloatSpinEdit::stepBy(int steps) {
  addToValue(steps * Increment);
}

void FloatSpinEdit::pageStepBy(int pages) {
  addToValue(pages * PageIncrement);
}

std::wstring FloatSpinEdit::formatValue(double value) {
  return FormatOneDecimal(value, UserDecimalSeparator());
}

void FloatSpinEdit::addToValue(double delta) {
  setFloatValue(FloatValue() + delta);
}

void FloatSpinEdit::turnWheel(int delta) {
  wheelRemainder_ += delta;
  const int notches = wheelRemainder_ / WHEEL_DELTA;
  wheelRemainder_ -= notches * WHEEL_DELTA;
  if (notches != 0) {
    stepBy(notches);
  }
}

void FloatSpinEdit::editFocusLeft(HWND newFocus) {
  if (focusLeftTheWindow(edit_, newFocus)) {
    return;
  }
  showFocusedLook(false);
  // Whatever the user left half-typed reads as a value again; an empty field stays empty.
  const std::wstring typed = text();
  if (typed.find_first_not_of(L" \t") != std::wstring::npos) {
    setFloatValue(FloatValue());
  }
}

void FloatSpinEdit::showFocusedLook(bool focused) {
  focusedLook_ = focused;
  InvalidateRect(frame_, nullptr, TRUE);
  InvalidateRect(edit_, nullptr, TRUE);
}

void FloatSpinEdit::enableParts(bool enabled) {
  // The up-down control and the edit are the frame's children and would only look enabled; the
  // caption is the parent's.
  EnableWindow(edit_, enabled);
  EnableWindow(upDown_, enabled);
  EnableWindow(caption_, enabled);
  InvalidateRect(frame_, nullptr, TRUE);
}

void FloatSpinEdit::notifyChange() {
  SendMessageW(parent_, WM_COMMAND, MAKEWPARAM(controlId_, EN_CHANGE),
               reinterpret_cast<LPARAM>(frame_));
}

HBRUSH FloatSpinEdit::editColours(HDC dc) const {
  // Focused, the field looks like any edit of the system; otherwise lime on black.
  if (focusedLook_) {
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    SetBkColor(dc, GetSysColor(COLOR_WINDOW));
    return GetSysColorBrush(COLOR_WINDOW);
  }
  SetTextColor(dc, clLime);
  SetBkColor(dc, clBlack);
  return fieldBackground_.get();
}

HBRUSH FloatSpinEdit::disabledEditColours(HDC dc) const {
  SetTextColor(dc, DisabledFieldTextColor);
  SetBkColor(dc, clSilver);
  return disabledBackground_.get();
}

void FloatSpinEdit::paintDisabledEdit() {
  PAINTSTRUCT paint;
  const HDC dc = BeginPaint(edit_, &paint);
  RECT area;
  GetClientRect(edit_, &area);
  FillRect(dc, &area, disabledEditColours(dc));
  // Where the edit itself puts its right-aligned text: inside its margins.
  const auto margins = static_cast<DWORD>(SendMessageW(edit_, EM_GETMARGINS, 0, 0));
  area.left += LOWORD(margins);
  area.right -= HIWORD(margins);
  const HGDIOBJ previous = SelectObject(dc, fieldFont_.get());
  SetBkMode(dc, TRANSPARENT);
  const std::wstring shown = text();
  DrawTextW(dc, shown.c_str(), static_cast<int>(shown.size()), &area,
            DT_RIGHT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
  SelectObject(dc, previous);
  EndPaint(edit_, &paint);
}

void FloatSpinEdit::paintDisabledCaption() {
  PAINTSTRUCT paint;
  const HDC dc = BeginPaint(caption_, &paint);
  RECT area;
  GetClientRect(caption_, &area);
  // The background the parent gives its labels, as the label itself would ask for it.
  auto background = reinterpret_cast<HBRUSH>(SendMessageW(parent_, WM_CTLCOLORSTATIC,
                                                          reinterpret_cast<WPARAM>(dc),
                                                          reinterpret_cast<LPARAM>(caption_)));
  FillRect(dc, &area, background != nullptr ? background : GetSysColorBrush(COLOR_BTNFACE));
  const HGDIOBJ previous = SelectObject(dc, captionFont_.get());
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, DisabledTextColor);
  const std::wstring shown = caption();
  DrawTextW(dc, shown.c_str(), static_cast<int>(shown.size()), &area,
            DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
  SelectObject(dc, previous);
  EndPaint(caption_, &paint);
}

void FloatSpinEdit::placeCaption() {
  const std::wstring shown = caption();
  const HDC dc = GetDC(caption_);
  const HGDIOBJ previous = SelectObject(dc, captionFont_.get());
  SIZE size{};
  GetTextExtentPoint32W(dc, shown.c_str(), static_cast<int>(shown.size()), &size);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  SelectObject(dc, previous);
  ReleaseDC(caption_, dc);
  RECT bounds;
  GetWindowRect(frame_, &bounds);
  MapWindowPoints(HWND_DESKTOP, parent_, reinterpret_cast<POINT*>(&bounds), 2);
  const int height = metrics.tmHeight;
  // Left-aligned with the field, a small gap above it.
  SetWindowPos(caption_, nullptr, bounds.left, bounds.top - captionGap_ - height, size.cx, height,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace win32

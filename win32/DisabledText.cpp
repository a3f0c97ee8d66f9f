/*
 * Takes over the painting of a check box or radio button while it is disabled, and leaves it to
 * the system otherwise. The subclass procedure disabledLook sends WM_PAINT to paintDisabled, which
 * lays down the parent's background, then the box, then the text placed by the box's width.
 * Messages that make the system draw outside WM_PAINT are let through first and then painted over.
 * No state is kept: enabled state, check mark, text and font are read from the button at each
 * painting.
 */
#include "win32/DisabledText.h"

// clang-format off
#include <windows.h>
#include <commctrl.h>
#include <uxtheme.h>
#include <vsstyle.h>
// clang-format on

#include <string>

namespace win32 {

namespace {

constexpr UINT_PTR DisabledLookSubclassId = 0xD15A;

bool isRadioButton(HWND button) {
  // The type is a number in the low bits, not a set of flags: BS_AUTORADIOBUTTON is 9 and
  // BS_RADIOBUTTON 4, so it is masked out and compared whole.
  const auto type = static_cast<DWORD>(GetWindowLongPtrW(button, GWL_STYLE)) & BS_TYPEMASK;
  return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
}

// The box (or circle) as the system draws it disabled, centred on the left edge; its width.
int drawDisabledBox(HWND button, HDC dc, const RECT& area, bool checked) {
  const bool radio = isRadioButton(button);
  // Null when visual styles are off; the classic drawing below then takes over.
  if (const HTHEME theme = OpenThemeData(button, L"BUTTON")) {
    const int part = radio ? BP_RADIOBUTTON : BP_CHECKBOX;
    const int radioState = checked ? RBS_CHECKEDDISABLED : RBS_UNCHECKEDDISABLED;
    const int boxState = checked ? CBS_CHECKEDDISABLED : CBS_UNCHECKEDDISABLED;
    const int state = radio ? radioState : boxState;
    SIZE size{};
    GetThemePartSize(theme, dc, part, state, nullptr, TS_DRAW, &size);
    // The client area starts at 0, so bottom is its height: 20 high with a box of 13 gives (20 -
    // 13) / 2 = 3, and the box spans 3 to 16.
    const int top = (area.bottom - size.cy) / 2;
    const RECT box{0, top, size.cx, top + size.cy};
    DrawThemeBackground(theme, dc, part, state, &box, nullptr);
    CloseThemeData(theme);
    return size.cx;
  }
  const int side = GetSystemMetrics(SM_CXMENUCHECK);
  const int top = (area.bottom - side) / 2;
  RECT box{0, top, side, top + side};
  DrawFrameControl(
      dc, &box, DFC_BUTTON,
      (radio ? DFCS_BUTTONRADIO : DFCS_BUTTONCHECK) | DFCS_INACTIVE | (checked ? DFCS_CHECKED : 0));
  return side;
}

void paintDisabled(HWND button) {
  PAINTSTRUCT paint;
  // BeginPaint also marks the area as painted; without it Windows would keep sending WM_PAINT.
  const HDC dc = BeginPaint(button, &paint);
  RECT area;
  GetClientRect(button, &area);
  // The background the parent gives its buttons, as the button itself would ask for it.
  const auto background = reinterpret_cast<HBRUSH>(
      SendMessageW(GetParent(button), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                   reinterpret_cast<LPARAM>(button)));
  FillRect(dc, &area, background != nullptr ? background : GetSysColorBrush(COLOR_BTNFACE));
  const bool checked = SendMessageW(button, BM_GETCHECK, 0, 0) == BST_CHECKED;
  const int box = drawDisabledBox(button, dc, area, checked);

  // One more for the terminator GetWindowTextW writes; the resize then cuts the text to the
  // characters really copied.
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(button)) + 1, L'\0');
  text.resize(
      static_cast<std::size_t>(GetWindowTextW(button, text.data(), static_cast<int>(text.size()))));
  const HGDIOBJ previous =
      SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(button, WM_GETFONT, 0, 0)));
  // The system's gap between the box and the text: a third of the box.
  RECT textArea{box + box / 3, 0, area.right, area.bottom};
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, DisabledTextColor);
  // Without DT_NOPREFIX an ampersand marks the mnemonic: "&Sine" shows as Sine with its S
  // underlined.
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &textArea,
            DT_LEFT | DT_VCENTER | DT_SINGLELINE);
  // The font is the button's, so it must be out of the DC before painting ends.
  SelectObject(dc, previous);
  EndPaint(button, &paint);
}

LRESULT CALLBACK disabledLook(HWND button, UINT message, WPARAM wParam, LPARAM lParam,
                              UINT_PTR /*subclassId*/, DWORD_PTR /*data*/) {
  switch (message) {
    case WM_PAINT:
      if (!IsWindowEnabled(button)) {
        paintDisabled(button);
        // Not passed on: the button's own painting would cover this one.
        return 0;
      }
      break;
    case BM_SETCHECK:
    case BM_SETSTATE:
    case WM_SETTEXT:
    case WM_ENABLE: {
      // The system draws the button at once on these, outside WM_PAINT: drawn again here.
      const LRESULT result = DefSubclassProc(button, message, wParam, lParam);
      // Asked after the default handling; on WM_ENABLE the window already has its new state, so a
      // button just enabled keeps the system's drawing.
      if (!IsWindowEnabled(button)) {
        RedrawWindow(button, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
      }
      return result;
    }
    case WM_NCDESTROY:
      RemoveWindowSubclass(button, &disabledLook, DisabledLookSubclassId);
      break;
    default:
      break;
  }
  return DefSubclassProc(button, message, wParam, lParam);
}

}  // namespace

// Calling it again for the same button changes nothing, as procedure and id are the same.
void KeepTextReadableWhenDisabled(HWND button) {
  SetWindowSubclass(button, &disabledLook, DisabledLookSubclassId, 0);
}

}  // namespace win32

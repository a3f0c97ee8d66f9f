/*
 * Registers a window class and creates panels of it, each window carrying its own bevel choice.
 * Creation stores the choice once the window exists and painting reads it back, so no C++ object
 * has to outlive the call. Messages the procedure does not name get the system's default handling.
 */
#include "win32/BevelPanel.h"

namespace win32 {

namespace {

constexpr wchar_t PanelClassName[] = L"TivolanBevelPanel";
// The panel's bevel, kept in the window's extra bytes.
constexpr int BevelIndex = 0;

LRESULT CALLBACK panelProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
      // The parent's result is returned unchanged: for the colour messages it is the brush the
      // control's background is painted with.
      return SendMessageW(GetParent(window), message, wParam, lParam);
    case WM_PAINT: {
      PAINTSTRUCT paint;
      const HDC dc = BeginPaint(window, &paint);
      if (static_cast<Bevel>(GetWindowLongPtrW(window, BevelIndex)) == Bevel::Lowered) {
        // Inside the panel's own area, so its children's positions count from its very edge.
        RECT area;
        GetClientRect(window, &area);
        DrawEdge(dc, &area, BDR_SUNKENOUTER, BF_RECT);
      }
      EndPaint(window, &paint);
      return 0;
    }
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace

HWND CreateBevelPanel(HWND parent, const RECT& bounds, Bevel bevel) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW panelClass{};
  panelClass.cbSize = sizeof(panelClass);
  panelClass.lpfnWndProc = &panelProcedure;
  panelClass.cbWndExtra = sizeof(LONG_PTR);
  panelClass.hInstance = instance;
  panelClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  // A class background given as a system colour is its index plus one, so that index 0 is not
  // taken for no brush.
  panelClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  panelClass.lpszClassName = PanelClassName;
  // Registered once per program; later panels find it.
  RegisterClassExW(&panelClass);

  const HWND panel = CreateWindowExW(
      WS_EX_CONTROLPARENT, PanelClassName, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS,
      bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top, parent,
      nullptr, instance, nullptr);
  // Until this call the extra bytes are zero, which reads as Bevel::None.
  SetWindowLongPtrW(panel, BevelIndex, static_cast<LONG_PTR>(bevel));
  return panel;
}

}  // namespace win32

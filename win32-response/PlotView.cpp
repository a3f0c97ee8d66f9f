/*
 * Shows a drawing chosen by its caller in a child window and reports the frequency under the
 * mouse. The points stay with the caller and are read through a reference, so the caller has to
 * announce each change; that marks the cached bitmap stale, and the next WM_PAINT draws it again
 * before copying it to the screen. The drawing and its inverse frequency mapping come as a pair,
 * and both work in layout units, which the same width ratio converts to and from pixels.
 */
#include "win32-response/PlotView.h"

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "plot/RasterCanvas.h"
#include "win32-response/ScaledCanvas.h"

namespace {

constexpr wchar_t WindowClassName[] = L"TivolanPlot";

// How the plot's fixed layout stretches to a client area.
double scaleOf(int pixels, int layout) {
  // The cast comes before the division, so the ratio keeps its fraction: 900 pixels over a layout
  // of 600 give 1.5, not 1.
  return static_cast<double>(pixels) / layout;
}

}  // namespace

PlotView::PlotView(HWND parent, int controlId, const wchar_t* name, PlotDrawing drawing,
                   const std::vector<ResponsePoint>& points, Pointed pointed)
    : drawing_(drawing), points_(points), pointed_(std::move(pointed)) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = &PlotView::procedure;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorW(nullptr, IDC_CROSS);
  windowClass.lpszClassName = WindowClassName;
  RegisterClassExW(&windowClass);  // once for every view; a second time changes nothing
  window_ =
      CreateWindowExW(0, WindowClassName, name, WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, parent,
                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(controlId)), instance, nullptr);
  if (window_ == nullptr) {
    throw std::runtime_error("PlotView: the window cannot be created");
  }
  // The procedure casts this address back to a view, so the object must stay where it is while the
  // window can still send it messages.
  SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

PlotView::~PlotView() {
  if (IsWindow(window_)) {
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
  }
}

// The view cannot notice a change in the shared points by itself: without this call it keeps
// showing the old raster until it is resized.
void PlotView::changed() {
  stale_ = true;
  InvalidateRect(window_, nullptr, FALSE);
}

void PlotView::render() {
  RECT client;
  GetClientRect(window_, &client);
  const int width = client.right;
  const int height = client.bottom;
  // The old bitmap goes first, so when no new one can be made, paint() finds none and copies
  // nothing instead of an outdated plot.
  raster_.reset();
  rasterWidth_ = width;
  rasterHeight_ = height;
  stale_ = false;
  if (width <= 0 || height <= 0) {
    return;
  }
  RasterCanvas pixels(width, height);
  ScaledCanvas canvas(pixels, scaleOf(width, PlotWidth), scaleOf(height, PlotHeight));
  drawing_.draw(canvas, points_);

  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // rows top to bottom, as the canvas holds them
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  raster_.reset(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!raster_ || bits == nullptr) {
    raster_.reset();
    return;
  }
  // The canvas's RGB as the DIB's blue, green, red and an unused byte.
  auto* out = static_cast<std::uint8_t*>(bits);
  const std::vector<std::uint8_t>& rgb = pixels.pixels();
  for (std::size_t pixel = 0; pixel < rgb.size() / 3; ++pixel) {
    out[pixel * 4] = rgb[pixel * 3 + 2];
    out[pixel * 4 + 1] = rgb[pixel * 3 + 1];
    out[pixel * 4 + 2] = rgb[pixel * 3];
    out[pixel * 4 + 3] = 0;
  }
}

void PlotView::paint() {
  RECT client;
  GetClientRect(window_, &client);
  if (stale_ || client.right != rasterWidth_ || client.bottom != rasterHeight_) {
    render();
  }
  PAINTSTRUCT paint;
  const HDC dc = BeginPaint(window_, &paint);
  if (raster_) {
    const HDC memory = CreateCompatibleDC(dc);
    const HGDIOBJ before = SelectObject(memory, raster_.get());
    BitBlt(dc, 0, 0, rasterWidth_, rasterHeight_, memory, 0, 0, SRCCOPY);
    // GDI does not delete a bitmap that is selected into a DC, so the raster is taken out here for
    // a later render() to free it.
    SelectObject(memory, before);
    DeleteDC(memory);
  }
  EndPaint(window_, &paint);
}

void PlotView::mouseMoved(int x) {
  RECT client;
  GetClientRect(window_, &client);
  // A width of 0 would make the scale below a zero divisor, and without points there is no
  // measured range to point into.
  if (client.right <= 0 || points_.empty() || !pointed_) {
    return;
  }
  pointed_(drawing_.frequencyAt(points_, x / scaleOf(client.right, PlotWidth)));
}

LRESULT CALLBACK PlotView::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* view = reinterpret_cast<PlotView*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (view != nullptr) {
    switch (message) {
      case WM_PAINT:
        view->paint();
        return 0;
      case WM_ERASEBKGND:
        return 1;  // the raster covers the whole client area
      case WM_SIZE:
        view->stale_ = true;
        InvalidateRect(window, nullptr, FALSE);
        return 0;
      case WM_MOUSEMOVE:
        // LOWORD is unsigned, while a captured mouse can be left of the window: 65531 becomes -5
        // through the cast to short.
        view->mouseMoved(static_cast<short>(LOWORD(lParam)));
        return 0;
      default:
        break;
    }
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

/*
 * Keeps the measured points of a child window, a cached bitmap of their Bode plot and the read-out
 * text for the mouse position. New points or a new size only mark the bitmap stale and ask for a
 * repaint; WM_PAINT then redraws it if needed and copies it to the screen, so several changes
 * before one paint cost one drawing. Mouse movement goes the other way, from pixels to a layout
 * position, a frequency and a text for the callback. The window procedure finds its object through
 * the window's user data, which the constructor sets and the destructor clears.
 */
#include "win32-response/BodePlotView.h"

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "plot/BodePlot.h"
#include "plot/RasterCanvas.h"
#include "win32-response/ResponseReadout.h"
#include "win32-response/ScaledCanvas.h"

namespace {

constexpr wchar_t WindowClassName[] = L"TivolanBodePlot";

// How the plot's fixed layout stretches to a client area.
double scaleOf(int pixels, int layout) {
  return static_cast<double>(pixels) / layout;
}

}  // namespace

BodePlotView::BodePlotView(HWND parent, int controlId, ReadoutChanged readoutChanged)
    : readoutChanged_(std::move(readoutChanged)) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = &BodePlotView::procedure;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorW(nullptr, IDC_CROSS);
  windowClass.lpszClassName = WindowClassName;
  // Registering the class again for a second view fails and leaves the first registration in
  // place, so the result is not checked; a class that is really missing makes CreateWindowExW
  // fail.
  RegisterClassExW(&windowClass);
  window_ =
      CreateWindowExW(0, WindowClassName, L"Bode plot", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, parent,
                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(controlId)), instance, nullptr);
  if (window_ == nullptr) {
    throw std::runtime_error("BodePlotView: the window cannot be created");
  }
  // Messages sent during CreateWindowExW arrive before this and go to DefWindowProcW, as the
  // procedure finds no object yet.
  SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

BodePlotView::~BodePlotView() {
  // The parent may have destroyed the window already. If it still exists, clearing the pointer
  // keeps later messages away from the dead object.
  if (IsWindow(window_)) {
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
  }
}

void BodePlotView::clear() {
  points_.clear();
  stale_ = true;
  InvalidateRect(window_, nullptr, FALSE);
  setReadout({});
}

void BodePlotView::add(const ResponsePoint& point) {
  points_.push_back(point);
  stale_ = true;
  InvalidateRect(window_, nullptr, FALSE);
}

void BodePlotView::render() {
  RECT client;
  GetClientRect(window_, &client);
  const int width = client.right;
  const int height = client.bottom;
  raster_.reset();
  rasterWidth_ = width;
  rasterHeight_ = height;
  // Cleared before the early returns, so an empty or failed raster is not tried again until the
  // points or the size change.
  stale_ = false;
  if (width <= 0 || height <= 0) {
    return;
  }
  RasterCanvas pixels(width, height);
  ScaledCanvas canvas(pixels, scaleOf(width, PlotWidth), scaleOf(height, PlotHeight));
  drawBodePlot(canvas, points_);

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
  // Rows of 32-bit pixels have no padding, so one running index covers the image: pixel 2 reads
  // bytes 6 to 8 and writes bytes 8 to 11.
  for (std::size_t pixel = 0; pixel < rgb.size() / 3; ++pixel) {
    out[pixel * 4] = rgb[pixel * 3 + 2];
    out[pixel * 4 + 1] = rgb[pixel * 3 + 1];
    out[pixel * 4 + 2] = rgb[pixel * 3];
    out[pixel * 4 + 3] = 0;
  }
}

void BodePlotView::paint() {
  RECT client;
  GetClientRect(window_, &client);
  if (stale_ || client.right != rasterWidth_ || client.bottom != rasterHeight_) {
    render();
  }
  PAINTSTRUCT paint;
  // Needed even without a raster: BeginPaint validates the window, and WM_PAINT would otherwise
  // keep coming.
  const HDC dc = BeginPaint(window_, &paint);
  if (raster_) {
    const HDC memory = CreateCompatibleDC(dc);
    const HGDIOBJ before = SelectObject(memory, raster_.get());
    BitBlt(dc, 0, 0, rasterWidth_, rasterHeight_, memory, 0, 0, SRCCOPY);
    SelectObject(memory, before);
    DeleteDC(memory);
  }
  EndPaint(window_, &paint);
}

void BodePlotView::mouseMoved(int x) {
  RECT client;
  GetClientRect(window_, &client);
  if (client.right <= 0) {
    return;
  }
  // Undoes the stretch of the drawing: in a client area twice the layout's width, x = 300 becomes
  // 150.
  const double layoutX = x / scaleOf(client.right, PlotWidth);
  setReadout(responseReadoutAt(points_, bodePlotFrequencyAt(points_, layoutX)));
}

void BodePlotView::setReadout(std::string text) {
  if (text == readout_) {
    return;
  }
  // Stored before the callback runs, so a callback that asks readout() gets the new text.
  readout_ = std::move(text);
  if (readoutChanged_) {
    readoutChanged_(readout_);
  }
}

LRESULT CALLBACK BodePlotView::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* view = reinterpret_cast<BodePlotView*>(GetWindowLongPtrW(window, GWLP_USERDATA));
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
        view->mouseMoved(static_cast<short>(LOWORD(lParam)));
        return 0;
      default:
        break;
    }
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

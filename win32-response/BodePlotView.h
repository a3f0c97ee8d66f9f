// The live Bode plot as a child window: plot/'s Bode plot of the points measured so far, drawn
// into a DIB section at the window's size in pixels (so at the monitor's DPI) and blitted in
// WM_PAINT, and the read-out of the step nearest the mouse, handed to the window that shows it.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "measure/ResponsePoint.h"
#include "win32/GdiObject.h"

class BodePlotView {
 public:
  // The read-out as the mouse moves, UTF-8; empty when no step is measured.
  using ReadoutChanged = std::function<void(const std::string& text)>;

  BodePlotView(HWND parent, int controlId, ReadoutChanged readoutChanged);
  ~BodePlotView();
  BodePlotView(const BodePlotView&) = delete;
  BodePlotView& operator=(const BodePlotView&) = delete;

  HWND handle() const { return window_; }
  void clear();
  void add(const ResponsePoint& point);
  const std::vector<ResponsePoint>& points() const { return points_; }
  const std::string& readout() const { return readout_; }

 private:
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  // Draws the points into a raster of the client area's size, kept until the next change.
  void render();
  void paint();
  void mouseMoved(int x);
  void setReadout(std::string text);

  HWND window_ = nullptr;
  ReadoutChanged readoutChanged_;
  std::vector<ResponsePoint> points_;
  std::string readout_;
  win32::GdiObject<HBITMAP> raster_;
  int rasterWidth_ = 0;
  int rasterHeight_ = 0;
  bool stale_ = true;
};

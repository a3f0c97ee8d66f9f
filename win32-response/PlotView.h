// A plot of the measured points as a child window: one of plot/'s drawings (the Bode plot, the
// distortion plot, the impedance plot) drawn into a DIB section at the window's size in pixels (so
// at the monitor's DPI) and blitted in WM_PAINT, and the frequency under the mouse, handed to the
// window that words the read-out. The points are the window's; each view draws them as they are.
#pragma once

#include <windows.h>

#include <functional>
#include <vector>

#include "measure/ResponsePoint.h"
#include "plot/BodePlot.h"
#include "plot/Canvas.h"
#include "plot/DistortionPlot.h"
#include "plot/ImpedancePlot.h"
#include "win32/GdiObject.h"

// What a view draws at plot/'s layout size, and the inverse of that drawing's frequency axis.
struct PlotDrawing {
  void (*draw)(Canvas& canvas, const std::vector<ResponsePoint>& points);
  double (*frequencyAt)(const std::vector<ResponsePoint>& points, double x);
};

inline constexpr PlotDrawing BodeDrawing{&drawBodePlot, &bodePlotFrequencyAt};
inline constexpr PlotDrawing DistortionDrawing{&drawDistortionPlot, &distortionPlotFrequencyAt};
inline constexpr PlotDrawing ImpedanceDrawing{&drawImpedancePlot, &impedancePlotFrequencyAt};

class PlotView {
 public:
  // The frequency under the mouse as it moves.
  using Pointed = std::function<void(double hz)>;

  // points outlives the view. Throws std::runtime_error when the system refuses the window.
  PlotView(HWND parent, int controlId, const wchar_t* name, PlotDrawing drawing,
           const std::vector<ResponsePoint>& points, Pointed pointed);
  ~PlotView();
  PlotView(const PlotView&) = delete;
  PlotView& operator=(const PlotView&) = delete;

  HWND handle() const { return window_; }
  const PlotDrawing& drawing() const { return drawing_; }
  const std::vector<ResponsePoint>& points() const { return points_; }
  // The points changed: the view draws them again when it next paints.
  void changed();

 private:
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  // Draws the points into a raster of the client area's size, kept until the next change.
  void render();
  void paint();
  void mouseMoved(int x);

  HWND window_ = nullptr;
  PlotDrawing drawing_;
  const std::vector<ResponsePoint>& points_;
  Pointed pointed_;
  win32::GdiObject<HBITMAP> raster_;
  int rasterWidth_ = 0;
  int rasterHeight_ = 0;
  bool stale_ = true;
};

#include "plot/BodePlotFile.h"

#include <fstream>

#include "plot/BodePlot.h"
#include "plot/PngWriter.h"
#include "plot/RasterCanvas.h"
#include "plot/SvgCanvas.h"

std::optional<std::string> writeBodePlot(const std::string& path,
                                         const std::vector<ResponsePoint>& points) {
  if (path.ends_with(".png")) {
    RasterCanvas canvas(PlotWidth, PlotHeight);
    drawBodePlot(canvas, points);
    std::string problem = writePng(path, canvas.width(), canvas.height(), canvas.pixels());
    if (!problem.empty()) {
      return problem;
    }
    return std::nullopt;
  }
  SvgCanvas canvas(PlotWidth, PlotHeight);
  drawBodePlot(canvas, points);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << canvas.document();
  if (!out.flush()) {
    return "cannot write " + path;
  }
  return std::nullopt;
}

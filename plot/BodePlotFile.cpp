#include "plot/BodePlotFile.h"

#include <fstream>

#include "plot/BodePlot.h"
#include "plot/PngWriter.h"
#include "plot/RasterCanvas.h"
#include "plot/SvgCanvas.h"

base::Result<void, PlotProblem> writeBodePlot(const std::string& path,
                                              const std::vector<ResponsePoint>& points) {
  if (path.ends_with(".png")) {
    RasterCanvas canvas(PlotWidth, PlotHeight);
    drawBodePlot(canvas, points);
    return writePng(path, canvas.width(), canvas.height(), canvas.pixels());
  }
  SvgCanvas canvas(PlotWidth, PlotHeight);
  drawBodePlot(canvas, points);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << canvas.document();
  if (!out.flush()) {
    return base::fail(PlotProblem{"cannot write " + path});
  }
  return {};
}

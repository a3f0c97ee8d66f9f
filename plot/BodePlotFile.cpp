#include "plot/BodePlotFile.h"

#include <fstream>

#include "plot/BodePlot.h"
#include "plot/DistortionPlot.h"
#include "plot/ImpedancePlot.h"
#include "plot/PngWriter.h"
#include "plot/RasterCanvas.h"
#include "plot/SvgCanvas.h"

namespace {

using Draw = void (*)(Canvas&, const std::vector<ResponsePoint>&);

base::Result<void, PlotProblem> writePlot(const std::string& path,
                                          const std::vector<ResponsePoint>& points, Draw draw) {
  if (path.ends_with(".png")) {
    RasterCanvas canvas(PlotWidth, PlotHeight);
    draw(canvas, points);
    return writePng(path, canvas.width(), canvas.height(), canvas.pixels());
  }
  SvgCanvas canvas(PlotWidth, PlotHeight);
  draw(canvas, points);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << canvas.document();
  if (!out.flush()) {
    return base::fail(PlotProblem{"cannot write " + path});
  }
  return {};
}

}  // namespace

base::Result<void, PlotProblem> writeBodePlot(const std::string& path,
                                              const std::vector<ResponsePoint>& points) {
  return writePlot(path, points, drawBodePlot);
}

base::Result<void, PlotProblem> writeDistortionPlot(const std::string& path,
                                                    const std::vector<ResponsePoint>& points) {
  return writePlot(path, points, drawDistortionPlot);
}

base::Result<void, PlotProblem> writeImpedancePlot(const std::string& path,
                                                   const std::vector<ResponsePoint>& points) {
  return writePlot(path, points, drawImpedancePlot);
}

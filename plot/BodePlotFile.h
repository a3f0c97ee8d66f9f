// A response drawn to a file, as SVG or PNG by the file's name.
#pragma once

#include <string>
#include <vector>

#include "base/Result.h"
#include "measure/ResponsePoint.h"
#include "plot/PlotProblem.h"

base::Result<void, PlotProblem> writeBodePlot(const std::string& path,
                                              const std::vector<ResponsePoint>& points);
// The points' distortion (DistortionPlot.h), the same way.
// The points' impedance (ImpedancePlot.h), the same way.
base::Result<void, PlotProblem> writeImpedancePlot(const std::string& path,
                                                   const std::vector<ResponsePoint>& points);
base::Result<void, PlotProblem> writeDistortionPlot(const std::string& path,
                                                    const std::vector<ResponsePoint>& points);

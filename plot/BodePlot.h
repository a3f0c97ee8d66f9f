// The Bode plot of a measured response: gain over phase against a logarithmic frequency axis,
// with decade grid lines, both curves broken where the phase wraps. Without a reference input
// the upper panel shows the measured level instead and the lower one stays empty.
//
// plot/'s one way to fail: drawing cannot fail; writing a file can, and returns a base::Result
// whose PlotProblem says why in the user's words (BodePlotFile.h, PngWriter.h). Nothing throws.
#pragma once

#include <vector>

#include "measure/ResponsePoint.h"
#include "plot/Canvas.h"

inline constexpr int PlotWidth = 960;
inline constexpr int PlotHeight = 640;

void drawBodePlot(Canvas& canvas, const std::vector<ResponsePoint>& points);
// The frequency under a horizontal position of the plot drawn of these points (the inverse of its
// frequency axis), for a window's read-out under the mouse.
double bodePlotFrequencyAt(const std::vector<ResponsePoint>& points, double x);

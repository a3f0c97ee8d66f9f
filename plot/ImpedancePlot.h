// A measured impedance: its magnitude in ohms on a logarithmic axis over its phase in degrees,
// both against a logarithmic frequency axis, as a loudspeaker's impedance is read (the resonance
// a peak, the voice coil's inductance a rise). A step with a verdict (open, short) leaves a gap in
// both curves.
#pragma once

#include <vector>

#include "measure/ResponsePoint.h"
#include "plot/BodePlot.h"  // PlotWidth, PlotHeight
#include "plot/Canvas.h"

void drawImpedancePlot(Canvas& canvas, const std::vector<ResponsePoint>& points);
// The frequency under a horizontal position of the plot drawn of these points (the inverse of its
// frequency axis), for a window's read-out under the mouse.
double impedancePlotFrequencyAt(const std::vector<ResponsePoint>& points, double x);

// The distortion of a measured response: THD and each harmonic 2 to 9 of the device's own (dB
// against the fundamental) against a logarithmic frequency axis, with the noise floor beneath
// them. A harmonic below the noise, or above the Nyquist frequency, leaves a gap in its curve.
#pragma once

#include <vector>

#include "measure/ResponsePoint.h"
#include "plot/BodePlot.h"  // PlotWidth, PlotHeight
#include "plot/Canvas.h"

// The colour of harmonic `order` (2 to 9), or of THD for order 1: the same in every drawing.
Colour distortionColour(int order);

void drawDistortionPlot(Canvas& canvas, const std::vector<ResponsePoint>& points);
// The frequency under a horizontal position of the plot drawn of these points (the inverse of its
// frequency axis), for a window's read-out under the mouse.
double distortionPlotFrequencyAt(const std::vector<ResponsePoint>& points, double x);

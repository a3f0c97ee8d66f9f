// The parts both plots draw with: a logarithmic frequency axis with its decade grid, a value
// axis with its grid, frames and curves broken where a value is missing. Colours and the margins
// the plots share.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "plot/Canvas.h"

namespace plotparts {

inline constexpr Colour Ink{0x20, 0x20, 0x20};
inline constexpr Colour Grid{0xd8, 0xd8, 0xd8};
inline constexpr Colour MinorGrid{0xee, 0xee, 0xee};
inline constexpr double LabelSize = 13.0;
inline constexpr double TitleSize = 16.0;

struct Axis {
  double low;
  double high;
  double from;  // pixels
  double to;
  bool logarithmic;
  double at(double value) const;
};

// A value without trailing zeros: 2.5, 20, -0 as 0.
std::string trimmed(double value);
// 20, 2k, 1.5M.
std::string frequencyLabel(double hz);
// A tick step of 1, 2 or 5 times a power of ten that cuts span into about `count` parts.
double niceStep(double span, double count);

// A value axis on whole ticks: the values' span widened to at least minimumSpan about its middle,
// ticked at niceStep of it, its ends on whole ticks a quarter of a tick clear of the values.
struct TickedRange {
  double low;
  double high;
  double step;
};
TickedRange tickedRange(double low, double high, double minimumSpan, double ticks);
// The decimals a label needs to tell ticks `step` apart: 0 for 5, 1 for 0.5, 2 for 0.02.
int stepDecimals(double step);

void frame(Canvas& canvas, const Axis& x, double top, double bottom);
void frequencyGrid(Canvas& canvas, const Axis& x, double top, double bottom, bool labels);
void valueGrid(Canvas& canvas, const Axis& x, const Axis& y, double step);

using Curve = std::vector<std::pair<double, std::optional<double>>>;  // hz, value
// The curve through the points that have a value, broken where a value is missing or where it
// jumps by more than wrapJump (the phase's wrap round).
void curve(Canvas& canvas, const Axis& x, const Axis& y, const Curve& values, Colour colour,
           double wrapJump, double width = 2.0);

// The frequency span of the points' frequencies, widened about a single one.
std::pair<double, double> frequencySpan(const std::vector<double>& hz);

}  // namespace plotparts

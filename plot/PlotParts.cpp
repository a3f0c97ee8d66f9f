/*
 * Supplies the axis mapping, tick choice, labels, grids and curve drawing that the plots are
 * composed from. Callers settle a value range and step first, build an Axis for each direction,
 * and pass the same axes to the grid, frame and curve functions so that everything lines up.
 * Nothing here keeps state between calls.
 */
#include "plot/PlotParts.h"

#include <algorithm>
#include <cmath>

namespace plotparts {

// Maps low to from and high to to, so swapped pixel ends flip the axis. The two limits must
// differ, and a logarithmic axis needs positive limits and values.
double Axis::at(double value) const {
  const double t =
      logarithmic ? (std::log10(value) - std::log10(low)) / (std::log10(high) - std::log10(low))
                  : (value - low) / (high - low);
  return from + t * (to - from);
}

std::string trimmed(double value) {
  // to_string writes six decimals, so the erase stops at the decimal point at the latest and
  // 20.000000 keeps its own zero. Magnitudes that round to zero at six decimals read as 0.
  std::string text = std::to_string(value);
  text.erase(text.find_last_not_of('0') + 1);
  if (text.back() == '.') {
    text.pop_back();
  }
  return text == "-0" ? "0" : text;
}

std::string frequencyLabel(double hz) {
  if (hz >= 1e6) {
    return trimmed(hz / 1e6) + "M";
  }
  if (hz >= 1e3) {
    return trimmed(hz / 1e3) + "k";
  }
  return trimmed(hz);
}

double niceStep(double span, double count) {
  // Span must be positive for the logarithm. For 100 in 8 parts raw is 12.5 and the power 10; 10
  // is too small, so the step is 20.
  const double raw = span / count;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (const double factor : {1.0, 2.0, 5.0, 10.0}) {
    if (factor * power >= raw) {
      return factor * power;
    }
  }
  return 10.0 * power;
}

TickedRange tickedRange(double low, double high, double minimumSpan, double ticks) {
  const double middle = (low + high) / 2.0;
  // Values 0 to 1 with a minimum span of 10 and 5 ticks give a step of 2 and a range from -6 to 6.
  const double span = std::max(high - low, minimumSpan);
  const double step = niceStep(span, ticks);
  return {std::floor((middle - span / 2.0 - step / 4.0) / step) * step,
          std::ceil((middle + span / 2.0 + step / 4.0) / step) * step, step};
}

int stepDecimals(double step) {
  // The small subtraction stops rounding in the logarithm from giving an exact power such as 0.01
  // a third decimal.
  return std::max(0, static_cast<int>(std::ceil(-std::log10(step) - 1e-9)));
}

void frame(Canvas& canvas, const Axis& x, double top, double bottom) {
  canvas.line({{x.from, top}, {x.to, top}, {x.to, bottom}, {x.from, bottom}, {x.from, top}}, Ink,
              1.0);
}

void frequencyGrid(Canvas& canvas, const Axis& x, double top, double bottom, bool labels) {
  const int firstDecade = static_cast<int>(std::floor(std::log10(x.low)));
  const int lastDecade = static_cast<int>(std::ceil(std::log10(x.high)));
  for (int decade = firstDecade; decade <= lastDecade; ++decade) {
    for (int m = 1; m <= 9; ++m) {
      const double hz = m * std::pow(10.0, decade);
      if (hz < x.low * (1 - 1e-9) || hz > x.high * (1 + 1e-9)) {
        continue;
      }
      const double px = x.at(hz);
      canvas.line({{px, top}, {px, bottom}}, m == 1 ? Grid : MinorGrid, 1.0);
      if (labels && (m == 1 || m == 2 || m == 5)) {
        canvas.text({px, bottom + 18}, frequencyLabel(hz), LabelSize, Anchor::Middle, Ink);
      }
    }
  }
}

void valueGrid(Canvas& canvas, const Axis& x, const Axis& y, double step) {
  // The lines counted first and each placed from the first, rather than stepped to: where the
  // values dwarf the step (1e300 dB read from a file) adding the step would never reach the top.
  constexpr double MaxLines = 100.0;
  const double first = std::ceil(y.low / step) * step;
  // The added 1e-9 keeps the top line when the division lands just under a whole number.
  const double lines = std::floor((y.high - first) / step + 1e-9) + 1.0;
  // Written as a negated test so that a NaN count also returns without drawing.
  if (!(lines >= 1.0 && lines <= MaxLines)) {
    return;
  }
  for (int i = 0; i < static_cast<int>(lines); ++i) {
    const double v = first + step * i;
    const double py = y.at(v);
    canvas.line({{x.from, py}, {x.to, py}}, Grid, 1.0);
    canvas.text({x.from - 8, py + LabelSize / 3}, trimmed(std::abs(v) < step * 1e-9 ? 0.0 : v),
                LabelSize, Anchor::End, Ink);
  }
}

void curve(Canvas& canvas, const Axis& x, const Axis& y, const Curve& values, Colour colour,
           double wrapJump, double width) {
  std::vector<Point2> run;
  std::optional<double> last;
  for (const auto& [hz, value] : values) {
    // The jump is measured on the raw values, before clamping. A value that jumps too far ends the
    // run and then starts the next one itself, whereas a missing value belongs to neither.
    if (!value || !std::isfinite(*value) || (last && std::abs(*value - *last) > wrapJump)) {
      if (run.size() > 1) {
        canvas.line(run, colour, width);
      }
      run.clear();
    }
    last = value && std::isfinite(*value) ? value : std::nullopt;
    if (last) {
      // Values beyond the axis are drawn along its edge, not outside the frame. The dot keeps an
      // isolated point visible, since a run of one draws no line.
      const Point2 p{x.at(hz), y.at(std::clamp(*value, y.low, y.high))};
      run.push_back(p);
      canvas.dot(p, 3.0, colour);
    }
  }
  if (run.size() > 1) {
    canvas.line(run, colour, width);
  }
}

std::pair<double, double> frequencySpan(const std::vector<double>& hz) {
  if (hz.empty()) {
    return {20.0, 20000.0};
  }
  const auto [least, most] = std::minmax_element(hz.begin(), hz.end());
  double low = *least;
  double high = *most;
  // A single frequency would make the logarithmic axis divide by zero, so 1000 Hz alone becomes
  // 500 to 2000.
  if (high <= low * 1.0001) {
    low /= 2.0;
    high *= 2.0;
  }
  return {low, high};
}

}  // namespace plotparts

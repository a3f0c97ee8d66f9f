#include "plot/BodePlot.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>

namespace {

constexpr Colour Ink{0x20, 0x20, 0x20};
constexpr Colour Grid{0xd8, 0xd8, 0xd8};
constexpr Colour MinorGrid{0xee, 0xee, 0xee};
constexpr Colour GainColour{0x1f, 0x5f, 0xbf};
constexpr Colour PhaseColour{0xc0, 0x3a, 0x2b};
constexpr double Left = 90.0;
constexpr double Right = PlotWidth - 30.0;
constexpr double GainTop = 50.0;
constexpr double GainBottom = 330.0;
constexpr double PhaseTop = 370.0;
constexpr double PhaseBottom = PlotHeight - 60.0;
constexpr double LabelSize = 13.0;
constexpr double TitleSize = 16.0;

struct Axis {
  double low;
  double high;
  double from;  // pixels
  double to;
  bool logarithmic;
  double at(double value) const {
    const double t =
        logarithmic ? (std::log10(value) - std::log10(low)) / (std::log10(high) - std::log10(low))
                    : (value - low) / (high - low);
    return from + t * (to - from);
  }
};

std::string trimmed(double value) {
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

// A tick step of 1, 2 or 5 times a power of ten that cuts span into about `count` parts.
double niceStep(double span, double count) {
  const double raw = span / count;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (const double factor : {1.0, 2.0, 5.0, 10.0}) {
    if (factor * power >= raw) {
      return factor * power;
    }
  }
  return 10.0 * power;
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
  for (double v = std::ceil(y.low / step) * step; v <= y.high + step * 1e-9; v += step) {
    const double py = y.at(v);
    canvas.line({{x.from, py}, {x.to, py}}, Grid, 1.0);
    canvas.text({x.from - 8, py + LabelSize / 3}, trimmed(std::abs(v) < step * 1e-9 ? 0.0 : v),
                LabelSize, Anchor::End, Ink);
  }
}

// The curve through the points that have a value, broken where a value is missing or, for the
// phase, where it wraps round.
void curve(Canvas& canvas, const Axis& x, const Axis& y,
           const std::vector<std::pair<double, std::optional<double>>>& values, Colour colour,
           double wrapJump) {
  std::vector<Point2> run;
  std::optional<double> last;
  for (const auto& [hz, value] : values) {
    if (!value || !std::isfinite(*value) || (last && std::abs(*value - *last) > wrapJump)) {
      if (run.size() > 1) {
        canvas.line(run, colour, 2.0);
      }
      run.clear();
    }
    last = value && std::isfinite(*value) ? value : std::nullopt;
    if (last) {
      const Point2 p{x.at(hz), y.at(std::clamp(*value, y.low, y.high))};
      run.push_back(p);
      canvas.dot(p, 3.0, colour);
    }
  }
  if (run.size() > 1) {
    canvas.line(run, colour, 2.0);
  }
}

}  // namespace

void drawBodePlot(Canvas& canvas, const std::vector<ResponsePoint>& points) {
  const bool relative = std::any_of(points.begin(), points.end(),
                                    [](const ResponsePoint& p) { return p.gainDb.has_value(); });
  double lowHz = 20.0;
  double highHz = 20000.0;
  if (!points.empty()) {
    const auto [least, most] = std::minmax_element(
        points.begin(), points.end(), [](const ResponsePoint& a, const ResponsePoint& b) {
          return a.frequencyHz < b.frequencyHz;
        });
    lowHz = least->frequencyHz;
    highHz = most->frequencyHz;
    if (highHz <= lowHz * 1.0001) {
      lowHz /= 2.0;
      highHz *= 2.0;
    }
  }
  std::vector<std::pair<double, std::optional<double>>> upper;
  std::vector<std::pair<double, std::optional<double>>> phase;
  double lowDb = 0.0;
  double highDb = 0.0;
  bool first = true;
  for (const ResponsePoint& p : points) {
    const std::optional<double> value = relative ? p.gainDb : std::optional<double>(p.dutDbfs);
    upper.emplace_back(p.frequencyHz, value);
    phase.emplace_back(p.frequencyHz, p.phaseDeg);
    if (value && std::isfinite(*value)) {
      lowDb = first ? *value : std::min(lowDb, *value);
      highDb = first ? *value : std::max(highDb, *value);
      first = false;
    }
  }
  // At least 6 dB of span, so a flat response reads flat rather than as noise.
  const double middle = (lowDb + highDb) / 2.0;
  const double span = std::max(highDb - lowDb, 6.0);
  const double dbStep = niceStep(span, 6.0);
  const double dbLow = std::floor((middle - span / 2.0 - dbStep / 4.0) / dbStep) * dbStep;
  const double dbHigh = std::ceil((middle + span / 2.0 + dbStep / 4.0) / dbStep) * dbStep;

  const Axis x{lowHz, highHz, Left, Right, true};
  const Axis gainY{dbLow, dbHigh, GainBottom, GainTop, false};
  const Axis phaseY{-180.0, 180.0, PhaseBottom, PhaseTop, false};

  canvas.text({PlotWidth / 2.0, 30}, "Frequency response", TitleSize, Anchor::Middle, Ink);
  frequencyGrid(canvas, x, GainTop, GainBottom, false);
  valueGrid(canvas, x, gainY, dbStep);
  frame(canvas, x, GainTop, GainBottom);
  canvas.text({30, (GainTop + GainBottom) / 2}, relative ? "Gain (dB)" : "Level (dBFS)", LabelSize,
              Anchor::Middle, Ink, true);
  curve(canvas, x, gainY, upper, GainColour, std::numeric_limits<double>::infinity());

  frequencyGrid(canvas, x, PhaseTop, PhaseBottom, true);
  valueGrid(canvas, x, phaseY, 45.0);
  frame(canvas, x, PhaseTop, PhaseBottom);
  canvas.text({30, (PhaseTop + PhaseBottom) / 2}, relative ? "Phase (deg)" : "no reference",
              LabelSize, Anchor::Middle, Ink, true);
  // A jump of more than half a turn between neighbours is the wrap at +-180 degrees.
  curve(canvas, x, phaseY, phase, PhaseColour, 180.0);
  canvas.text({(Left + Right) / 2, PlotHeight - 15}, "Frequency (Hz)", LabelSize, Anchor::Middle,
              Ink);
}

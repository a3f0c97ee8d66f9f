#include "plot/BodePlot.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "plot/PlotParts.h"

namespace {

using namespace plotparts;

constexpr Colour GainColour{0x1f, 0x5f, 0xbf};
constexpr Colour PhaseColour{0xc0, 0x3a, 0x2b};
constexpr double Left = 90.0;
constexpr double Right = PlotWidth - 30.0;
constexpr double GainTop = 50.0;
constexpr double GainBottom = 330.0;
constexpr double PhaseTop = 370.0;
constexpr double PhaseBottom = PlotHeight - 60.0;

std::pair<double, double> spanOf(const std::vector<ResponsePoint>& points) {
  std::vector<double> frequencies;
  for (const ResponsePoint& p : points) {
    frequencies.push_back(p.frequencyHz);
  }
  return frequencySpan(frequencies);
}

}  // namespace

double bodePlotFrequencyAt(const std::vector<ResponsePoint>& points, double x) {
  const auto [lowHz, highHz] = spanOf(points);
  return lowHz * std::pow(highHz / lowHz, (x - Left) / (Right - Left));
}

void drawBodePlot(Canvas& canvas, const std::vector<ResponsePoint>& points) {
  const bool relative = std::any_of(points.begin(), points.end(),
                                    [](const ResponsePoint& p) { return p.gainDb.has_value(); });
  const auto [lowHz, highHz] = spanOf(points);
  Curve upper;
  Curve phase;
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
  const auto [dbLow, dbHigh, dbStep] = tickedRange(lowDb, highDb, 6.0, 6.0);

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

/*
 * Draws distortion levels over frequency as one curve per series, with a legend on the right. One
 * pass over the points fills the curves and finds the level range, from which the decibel axis is
 * then derived. The grid goes down before the curves, and the curves in the order of the series
 * list, which the legend follows too. The read-out function inverts the same frequency axis, so it
 * must be given the same points as the drawing.
 */
#include "plot/DistortionPlot.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "measure/Distortion.h"
#include "plot/PlotParts.h"

namespace {

using namespace plotparts;

constexpr Colour ThdColour{0x00, 0x00, 0x00};
constexpr Colour FloorColour{0xa0, 0xa0, 0xa0};
// Harmonics 2 to 9, each its own hue.
constexpr std::array<Colour, HighestHarmonic - 1> HarmonicColours{{
    {0x1f, 0x5f, 0xbf},
    {0xc0, 0x3a, 0x2b},
    {0x2a, 0x9d, 0x4a},
    {0xe0, 0x8a, 0x00},
    {0x7b, 0x3f, 0xa8},
    {0x00, 0x9a, 0xa8},
    {0xb0, 0x50, 0x90},
    {0x80, 0x80, 0x20},
}};
constexpr double Left = 90.0;
constexpr double Right = PlotWidth - 170.0;  // the legend to the right
constexpr double Top = 50.0;
constexpr double Bottom = PlotHeight - 60.0;

std::pair<double, double> spanOf(const std::vector<ResponsePoint>& points) {
  std::vector<double> frequencies;
  for (const ResponsePoint& p : points) {
    frequencies.push_back(p.frequencyHz);
  }
  return plotparts::frequencySpan(frequencies);
}

struct Series {
  std::string name;
  Colour colour;
  Curve values;
  double width;
};

}  // namespace

Colour distortionColour(int order) {
  // Orders run from 1 to HighestHarmonic; there is no bounds check, and order 0 would index far
  // outside the table.
  return order == 1 ? ThdColour : HarmonicColours[static_cast<std::size_t>(order - 2)];
}

double distortionPlotFrequencyAt(const std::vector<ResponsePoint>& points, double x) {
  const auto [lowHz, highHz] = spanOf(points);
  // Inverts the logarithmic axis: x at Left gives lowHz, at Right highHz, and halfway their
  // geometric mean, such as 200 for 20 to 2000 Hz. Positions outside the frame extrapolate.
  return lowHz * std::pow(highHz / lowHz, (x - Left) / (Right - Left));
}

void drawDistortionPlot(Canvas& canvas, const std::vector<ResponsePoint>& points) {
  const auto [lowHz, highHz] = spanOf(points);

  std::vector<Series> series;
  series.push_back({"THD", distortionColour(1), {}, 4.0});
  for (int order = 2; order <= HighestHarmonic; ++order) {
    // Appended, not "H" + std::string: GCC 12 at -O3 warns of an overlapping copy there.
    std::string name = "H";
    name += std::to_string(order);
    series.push_back({std::move(name), distortionColour(order), {}, 1.5});
  }
  series.push_back({"floor", FloorColour, {}, 1.0});  // the noise floor
  double lowDb = std::numeric_limits<double>::infinity();
  double highDb = -std::numeric_limits<double>::infinity();
  // The levels set the scale; the floor, far below them on a clean device, is drawn at the
  // plot's bottom edge where it lies beneath.
  const auto note = [&](Series& s, double hz, std::optional<double> value, bool scales) {
    // A missing or non-finite value is stored as an empty entry, not skipped, so the curve breaks
    // there instead of bridging the gap.
    if (value && std::isfinite(*value)) {
      if (scales) {
        lowDb = std::min(lowDb, *value);
        highDb = std::max(highDb, *value);
      }
    } else {
      value.reset();
    }
    s.values.emplace_back(hz, value);
  };
  for (const ResponsePoint& p : points) {
    const HarmonicSet* device = p.distortion ? &p.distortion->device : nullptr;
    note(series.front(), p.frequencyHz, device ? device->thdDb : std::nullopt, true);
    for (int order = 2; order <= HighestHarmonic; ++order) {
      const auto index = static_cast<std::size_t>(order - 2);
      std::optional<double> level;
      if (device && index < device->harmonics.size()) {
        level = device->harmonics[index].dbc;
      }
      // Series 0 is THD, so harmonic 2, at index 0, belongs to series 1; the floor stays last.
      note(series[index + 1], p.frequencyHz, level, true);
    }
    note(series.back(), p.frequencyHz, device ? std::optional(device->noiseFloorDbc) : std::nullopt,
         false);
  }
  // Without a single finite level the limits are still infinity and minus infinity, so the axis
  // falls back to a fixed range.
  if (!(lowDb <= highDb)) {
    lowDb = -120.0;
    highDb = 0.0;
  }
  // The 20 dB minimum coarsens only the step, not the range. Levels from -62 to -58 give a step of
  // 5 and, with a quarter step of clearance, an axis from -65 to -55.
  const double span = std::max(highDb - lowDb, 20.0);
  const double dbStep = niceStep(span, 8.0);
  const double dbLow = std::floor((lowDb - dbStep / 4.0) / dbStep) * dbStep;
  const double dbHigh = std::ceil((highDb + dbStep / 4.0) / dbStep) * dbStep;

  const Axis x{lowHz, highHz, Left, Right, true};
  // Bottom comes first because pixel y grows downwards while levels grow upwards.
  const Axis y{dbLow, dbHigh, Bottom, Top, false};
  canvas.text({(Left + Right) / 2.0, 30}, "Harmonic distortion", TitleSize, Anchor::Middle, Ink);
  frequencyGrid(canvas, x, Top, Bottom, true);
  valueGrid(canvas, x, y, dbStep);
  frame(canvas, x, Top, Bottom);
  canvas.text({30, (Top + Bottom) / 2}, "Level (dBc)", LabelSize, Anchor::Middle, Ink, true);
  canvas.text({(Left + Right) / 2, PlotHeight - 15}, "Frequency (Hz)", LabelSize, Anchor::Middle,
              Ink);
  // THD broad and beneath, so a harmonic that makes nearly all of it shows on top of it.
  for (const Series& s : series) {
    // An infinite jump limit means only missing values break these curves.
    curve(canvas, x, y, s.values, s.colour, std::numeric_limits<double>::infinity(), s.width);
  }
  double legendY = Top + 10.0;
  for (const Series& s : series) {
    canvas.line({{Right + 20, legendY - 4}, {Right + 44, legendY - 4}}, s.colour, s.width);
    canvas.text({Right + 52, legendY}, s.name, LabelSize, Anchor::Start, Ink);
    legendY += 20.0;
  }
}

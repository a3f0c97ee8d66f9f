/*
 * Draws impedance magnitude and phase in two stacked panels that share one frequency axis. A
 * single pass over the points collects both curves together with the extremes that set the
 * vertical scales. Magnitude gets a logarithmic axis with ends on 1-2-5 values, phase a linear one
 * symmetric about zero. Each panel is drawn grid first, then frame, then curve, so the data lies
 * on top. Labels under the frequency axis appear only below the phase panel.
 */
#include "plot/ImpedancePlot.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "plot/PlotParts.h"

namespace {

using namespace plotparts;

constexpr Colour MagnitudeColour{0x1f, 0x5f, 0xbf};
constexpr Colour PhaseColour{0xc0, 0x3a, 0x2b};
constexpr double Left = 90.0;
constexpr double Right = PlotWidth - 30.0;
constexpr double MagnitudeTop = 50.0;
constexpr double MagnitudeBottom = 330.0;
constexpr double PhaseTop = 370.0;
constexpr double PhaseBottom = PlotHeight - 60.0;
// A passive device's phase lies within a quarter turn; an active one may go beyond.
constexpr double PassivePhaseDeg = 90.0;

// Grid lines at 1, 2 and 5 times each power of ten, the decades stronger and each labelled.
void ohmGrid(Canvas& canvas, const Axis& x, const Axis& y) {
  const int firstDecade = static_cast<int>(std::floor(std::log10(y.low)));
  const int lastDecade = static_cast<int>(std::ceil(std::log10(y.high)));
  for (int decade = firstDecade; decade <= lastDecade; ++decade) {
    for (const double m : {1.0, 2.0, 5.0}) {
      const double ohms = m * std::pow(10.0, decade);
      // The small tolerance keeps a line that belongs exactly on an axis end from being lost to
      // rounding in the power of ten.
      if (ohms < y.low * (1 - 1e-9) || ohms > y.high * (1 + 1e-9)) {
        continue;
      }
      const double py = y.at(ohms);
      canvas.line({{x.from, py}, {x.to, py}}, m == 1.0 ? Grid : MinorGrid, 1.0);
      canvas.text({x.from - 8, py + LabelSize / 3}, trimmed(ohms), LabelSize, Anchor::End, Ink);
    }
  }
}

}  // namespace

double impedancePlotFrequencyAt(const std::vector<ResponsePoint>& points, double x) {
  std::vector<double> frequencies;
  for (const ResponsePoint& p : points) {
    frequencies.push_back(p.frequencyHz);
  }
  // Every point's frequency counts here, even one without a usable impedance, just as in the
  // drawing; otherwise the read-out would drift from the axis.
  const auto [lowHz, highHz] = frequencySpan(frequencies);
  return lowHz * std::pow(highHz / lowHz, (x - Left) / (Right - Left));
}

void drawImpedancePlot(Canvas& canvas, const std::vector<ResponsePoint>& points) {
  std::vector<double> frequencies;
  Curve magnitude;
  Curve phase;
  double lowOhms = std::numeric_limits<double>::infinity();
  double highOhms = 0.0;
  double widestDeg = PassivePhaseDeg;
  for (const ResponsePoint& p : points) {
    frequencies.push_back(p.frequencyHz);
    std::optional<double> ohms;
    std::optional<double> degrees;
    // Magnitude and phase are accepted or dropped together, so both curves have their gaps at the
    // same frequencies. Zero or negative ohms are dropped because the magnitude axis takes
    // logarithms.
    if (p.impedance && p.impedance->ohms && p.impedance->degrees &&
        std::isfinite(*p.impedance->ohms) && *p.impedance->ohms > 0.0) {
      ohms = p.impedance->ohms;
      degrees = p.impedance->degrees;
      lowOhms = std::min(lowOhms, *ohms);
      highOhms = std::max(highOhms, *ohms);
      widestDeg = std::max(widestDeg, std::abs(*degrees));
    }
    magnitude.emplace_back(p.frequencyHz, ohms);
    phase.emplace_back(p.frequencyHz, degrees);
  }
  const auto [lowHz, highHz] = frequencySpan(frequencies);
  if (!(lowOhms <= highOhms)) {
    lowOhms = 1.0;
    highOhms = 100.0;
  }
  // Whole 1-2-5 steps about the values, and at least a decade, so a resistor reads flat.
  const double floorDecade = std::pow(10.0, std::floor(std::log10(lowOhms)));
  // Ends as the largest 1-2-5 value not above the lowest magnitude: for 3.4 ohms the decade is 1,
  // 2 fits and 5 does not, so the axis starts at 2.
  double ohmsLow = floorDecade;
  for (const double m : {2.0, 5.0}) {
    if (m * floorDecade <= lowOhms) {
      ohmsLow = m * floorDecade;
    }
  }
  const double ceilDecade = std::pow(10.0, std::ceil(std::log10(highOhms)));
  // The mirror image for the top: for 42 ohms the decade above is 100, half of it still covers 42
  // and a fifth does not, so the axis ends at 50.
  double ohmsHigh = ceilDecade;
  for (const double m : {0.5, 0.2}) {
    if (m * ceilDecade >= highOhms) {
      ohmsHigh = m * ceilDecade;
    }
  }
  // A constant 8 ohms gives 5 and 10 above; this raises the top to 50.
  ohmsHigh = std::max(ohmsHigh, 10.0 * ohmsLow);
  const double degLimit = widestDeg > PassivePhaseDeg ? 180.0 : PassivePhaseDeg;

  const Axis x{lowHz, highHz, Left, Right, true};
  const Axis ohmY{ohmsLow, ohmsHigh, MagnitudeBottom, MagnitudeTop, true};
  const Axis phaseY{-degLimit, degLimit, PhaseBottom, PhaseTop, false};

  canvas.text({PlotWidth / 2.0, 30}, "Impedance", TitleSize, Anchor::Middle, Ink);
  frequencyGrid(canvas, x, MagnitudeTop, MagnitudeBottom, false);
  ohmGrid(canvas, x, ohmY);
  frame(canvas, x, MagnitudeTop, MagnitudeBottom);
  canvas.text({30, (MagnitudeTop + MagnitudeBottom) / 2}, "Impedance (ohm)", LabelSize,
              Anchor::Middle, Ink, true);
  curve(canvas, x, ohmY, magnitude, MagnitudeColour, std::numeric_limits<double>::infinity());

  frequencyGrid(canvas, x, PhaseTop, PhaseBottom, true);
  // A third of the limit puts lines every 30 degrees on the ±90 axis and every 60 on the ±180 one,
  // with zero among them.
  valueGrid(canvas, x, phaseY, degLimit / 3.0);
  frame(canvas, x, PhaseTop, PhaseBottom);
  canvas.text({30, (PhaseTop + PhaseBottom) / 2}, "Phase (deg)", LabelSize, Anchor::Middle, Ink,
              true);
  // A step from 170 to -170 degrees is a jump of 340, so the curve breaks there instead of
  // crossing the panel.
  curve(canvas, x, phaseY, phase, PhaseColour, 180.0);
  canvas.text({(Left + Right) / 2, PlotHeight - 15}, "Frequency (Hz)", LabelSize, Anchor::Middle,
              Ink);
}

#include "plot/ImpedancePlot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "plot/SvgCanvas.h"

namespace {

ResponsePoint step(std::size_t n, double hz, Impedance z) {
  ResponsePoint point{n, hz, -6.0, -9.0, -3.0, 10.0, hz};
  point.impedance = z;
  return point;
}

Impedance measured(double ohms, double degrees) {
  return {ImpedanceVerdict::Measured, ohms, degrees};
}

// A loudspeaker's shape, with a step that came out open in the middle.
const std::vector<ResponsePoint> Steps = {
    step(1, 20, measured(13.1, 53.4)), step(2, 40, measured(86.4, 0.1)),
    step(3, 200, measured(7.1, -22.4)), step(4, 2000, {ImpedanceVerdict::Open, {}, {}}),
    step(5, 20000, measured(179.2, 88.0))};

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
    ++n;
  }
  return n;
}

// The y of a label on the ohm axis (right-aligned left of the frame), to a tenth of a pixel.
double labelY(const std::string& svg, const std::string& label) {
  const std::regex pattern("<text x=\"82.0\" y=\"([0-9.]+)\"[^>]*text-anchor=\"end\"[^>]*>" +
                           label + "</text>");
  std::smatch match;
  EXPECT_TRUE(std::regex_search(svg, match, pattern)) << label;
  return match.empty() ? 0.0 : std::stod(match[1]);
}

TEST(ImpedancePlot, MagnitudeOnALogAxisOverPhaseBrokenAtAVerdict) {
  SvgCanvas canvas(PlotWidth, PlotHeight);
  drawImpedancePlot(canvas, Steps);
  const std::string svg = canvas.document();
  EXPECT_NE(svg.find(">Impedance<"), std::string::npos);
  EXPECT_NE(svg.find(">Impedance (ohm)<"), std::string::npos);
  EXPECT_NE(svg.find(">Phase (deg)<"), std::string::npos);
  // Each curve: three steps, the open one's gap, and a lone step.
  for (const std::string colour : {"#1f5fbf", "#c03a2b"}) {
    SCOPED_TRACE(colour);
    EXPECT_EQ(count(svg, "<polyline fill=\"none\" stroke=\"" + colour + "\""), 1u);
    EXPECT_EQ(count(svg, "fill=\"" + colour + "\""), 4u);
  }
  // 5 to 200 ohms: each decade the same height, 2 and 5 where a log axis has them.
  const double y10 = labelY(svg, "10");
  const double y100 = labelY(svg, "100");
  const double decade = y10 - y100;
  EXPECT_GT(decade, 0.0);
  EXPECT_NEAR(labelY(svg, "5") - y10, decade * std::log10(2.0), 0.15);
  EXPECT_NEAR(y10 - labelY(svg, "20"), decade * std::log10(2.0), 0.15);
  EXPECT_NEAR(y10 - labelY(svg, "50"), decade * std::log10(5.0), 0.15);
  EXPECT_NEAR(y100 - labelY(svg, "200"), decade * std::log10(2.0), 0.15);
  // A passive device's phase: -90 to 90 degrees.
  EXPECT_NE(svg.find(">90</text>"), std::string::npos);
  EXPECT_NE(svg.find(">-90</text>"), std::string::npos);
  EXPECT_EQ(svg.find(">180</text>"), std::string::npos);
}

TEST(ImpedancePlot, StepsWithoutANumberDrawNoCurve) {
  SvgCanvas canvas(PlotWidth, PlotHeight);
  drawImpedancePlot(canvas, {step(1, 100, {ImpedanceVerdict::Short, {}, {}}),
                             step(2, 1000, {ImpedanceVerdict::Short, {}, {}})});
  const std::string svg = canvas.document();
  EXPECT_EQ(count(svg, "stroke=\"#1f5fbf\""), 0u);
  EXPECT_EQ(count(svg, "stroke=\"#c03a2b\""), 0u);
  EXPECT_NE(svg.find(">Impedance (ohm)<"), std::string::npos);
}

// The frequency under a position is the one the plot drew there: the magnitude curve's points up
// to the open step, read back through the inverse of the frequency axis.
TEST(ImpedancePlot, TheFrequencyUnderAPositionIsWhereThePlotDrewIt) {
  SvgCanvas canvas(PlotWidth, PlotHeight);
  drawImpedancePlot(canvas, Steps);
  const std::string svg = canvas.document();
  const auto magnitude = svg.find("stroke=\"#1f5fbf\"");
  ASSERT_NE(magnitude, std::string::npos);
  const auto points = svg.find("points=\"", magnitude);
  ASSERT_NE(points, std::string::npos);
  std::istringstream coordinates(svg.substr(points + 8, svg.find('"', points + 8) - points - 8));
  std::vector<double> xs;
  for (std::string pair; coordinates >> pair;) {
    xs.push_back(std::stod(pair.substr(0, pair.find(','))));
  }
  ASSERT_EQ(xs.size(), 3u);  // the curve breaks at the open fourth step
  for (std::size_t i = 0; i < xs.size(); ++i) {
    SCOPED_TRACE(Steps[i].frequencyHz);
    EXPECT_NEAR(impedancePlotFrequencyAt(Steps, xs[i]) / Steps[i].frequencyHz, 1.0, 1e-3);
  }
}

}  // namespace

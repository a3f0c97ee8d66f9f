#include "plot/DistortionPlot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "plot/BodePlotFile.h"
#include "plot/SvgCanvas.h"

namespace {

// A step's distortion: the second and third harmonics (none: below the noise), THD from them.
ResponsePoint step(std::size_t n, double hz, std::optional<double> second,
                   std::optional<double> third) {
  ResponsePoint point{n, hz, -6.0, -6.0, 0.0, 0.0, hz};
  Distortion distortion;
  HarmonicSet& device = distortion.device;
  device.harmonics = {{2, second}, {3, third}, {4, std::nullopt}};
  device.noiseFloorDbc = -120.0;
  double power = 0.0;
  for (const auto& level : device.harmonics) {
    if (level.dbc) {
      power += std::pow(10.0, *level.dbc / 10.0);
      ++device.counted;
    }
  }
  if (device.counted > 0) {
    device.thdDb = 10.0 * std::log10(power);
    device.thdPercent = 100.0 * std::sqrt(power);
  }
  point.distortion = distortion;
  return point;
}

// The third drops below the noise at the third step: its curve breaks there.
const std::vector<ResponsePoint> Steps = {step(1, 20, -60.0, -80.0), step(2, 200, -62.0, -85.0),
                                          step(3, 2000, -70.0, std::nullopt),
                                          step(4, 20000, -75.0, -95.0)};

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
    ++n;
  }
  return n;
}

struct SeriesCase {
  std::string name;
  std::string colour;
  std::size_t lines;  // the curve's runs and the legend's sample
  std::size_t dots;
};

TEST(DistortionPlot, SvgDrawsThdAndEachHarmonicBrokenWhereItIsBelowTheNoise) {
  SvgCanvas canvas(PlotWidth, PlotHeight);
  drawDistortionPlot(canvas, Steps);
  const std::string svg = canvas.document();
  const std::vector<SeriesCase> cases = {
      {"Thd", "#000000", 2, 4},              // a line through every step, and the legend's
      {"Second", "#1f5fbf", 2, 4},           // the same
      {"ThirdBrokenOnce", "#c03a2b", 2, 3},  // two steps, a gap, a lone step: one line
      {"FourthNowhere", "#2a9d4a", 1, 0},    // below the noise throughout: the legend alone
      {"NoiseFloor", "#a0a0a0", 2, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(count(svg, "<polyline fill=\"none\" stroke=\"" + c.colour + "\""), c.lines);
    EXPECT_EQ(count(svg, "fill=\"" + c.colour + "\""), c.dots);
  }
  EXPECT_NE(svg.find(">Harmonic distortion<"), std::string::npos);
  EXPECT_NE(svg.find(">Level (dBc)<"), std::string::npos);
  EXPECT_NE(svg.find(">H9<"), std::string::npos);
  EXPECT_NE(svg.find(">floor<"), std::string::npos);
  EXPECT_NE(svg.find(">1k<"), std::string::npos);
}

TEST(DistortionPlot, StepsWithoutDistortionDrawAnEmptyPlot) {
  const std::vector<ResponsePoint> plain = {{1, 100, -6.0, -6.0, 0.0, 0.0, 100.0},
                                            {2, 1000, -6.0, -6.0, 0.0, 0.0, 1000.0}};
  SvgCanvas canvas(PlotWidth, PlotHeight);
  drawDistortionPlot(canvas, plain);
  const std::string svg = canvas.document();
  EXPECT_EQ(count(svg, "<circle"), 0u);
  EXPECT_NE(svg.find(">Harmonic distortion<"), std::string::npos);
}

TEST(DistortionPlot, WritesSvgOrPngByTheFilesName) {
  const std::string base = ::testing::TempDir() + "tivolan-distortion-test";
  ASSERT_TRUE(writeDistortionPlot(base + ".svg", Steps).ok());
  ASSERT_TRUE(writeDistortionPlot(base + ".png", Steps).ok());
  std::ifstream svg(base + ".svg");
  const std::string text((std::istreambuf_iterator<char>(svg)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("<svg"), std::string::npos);
  std::ifstream png(base + ".png", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(png)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  EXPECT_FALSE(writeDistortionPlot("/nonexistent-folder/plot.svg", Steps).ok());
}

// The frequency under a position is the one the plot drew there: each THD point's position in the
// SVG, read back through the inverse of the frequency axis (the legend narrows this plot's axis
// against the Bode plot's).
TEST(DistortionPlot, TheFrequencyUnderAPositionIsWhereThePlotDrewIt) {
  SvgCanvas canvas(PlotWidth, PlotHeight);
  drawDistortionPlot(canvas, Steps);
  const std::string svg = canvas.document();
  const auto thdLine = svg.find("stroke=\"#000000\" stroke-width=\"4");
  ASSERT_NE(thdLine, std::string::npos);
  const auto points = svg.find("points=\"", thdLine);
  ASSERT_NE(points, std::string::npos);
  std::istringstream coordinates(svg.substr(points + 8, svg.find('"', points + 8) - points - 8));
  std::vector<double> xs;
  for (std::string pair; coordinates >> pair;) {
    xs.push_back(std::stod(pair.substr(0, pair.find(','))));
  }
  ASSERT_EQ(xs.size(), Steps.size());
  for (std::size_t i = 0; i < xs.size(); ++i) {
    SCOPED_TRACE(Steps[i].frequencyHz);
    EXPECT_NEAR(distortionPlotFrequencyAt(Steps, xs[i]) / Steps[i].frequencyHz, 1.0, 1e-3);
  }
}

}  // namespace

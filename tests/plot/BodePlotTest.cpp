#include "plot/BodePlot.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "plot/BodePlotFile.h"
#include "plot/SvgCanvas.h"

namespace {

ResponsePoint point(std::size_t step, double hz, double gain, double phase) {
  return ResponsePoint{step, hz, -6.0, -6.0 + gain, gain, phase, hz};
}

// A low-pass whose phase winds past -180 degrees between the third and the fourth step.
const std::vector<ResponsePoint> Wrapping = {
    point(1, 20, 0.0, -5), point(2, 200, -0.5, -60), point(3, 2000, -12, -170),
    point(4, 20000, -40, 175),  // -185, wrapped
};

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
    ++n;
  }
  return n;
}

TEST(BodePlot, SvgDrawsBothCurvesAndBreaksThePhaseWhereItWraps) {
  SvgCanvas canvas(PlotWidth, PlotHeight);
  drawBodePlot(canvas, Wrapping);
  const std::string svg = canvas.document();
  EXPECT_EQ(count(svg, "stroke=\"#1f5fbf\""), 1u);  // the gain: one line
  EXPECT_EQ(count(svg, "stroke=\"#c03a2b\""), 1u);  // the phase: three points, then a lone one
  EXPECT_EQ(count(svg, "fill=\"#c03a2b\""), 4u);    // every phase point marked
  EXPECT_NE(svg.find(">Gain (dB)<"), std::string::npos);
  EXPECT_NE(svg.find(">1k<"), std::string::npos);
  EXPECT_NE(svg.find(">10k<"), std::string::npos);
}

TEST(BodePlot, WithoutAReferenceTheUpperPanelIsTheLevel) {
  std::vector<ResponsePoint> levels = {{1, 100, std::nullopt, -20.0, {}, {}, 100.0},
                                       {2, 1000, std::nullopt, -23.0, {}, {}, 1000.0}};
  SvgCanvas canvas(PlotWidth, PlotHeight);
  drawBodePlot(canvas, levels);
  const std::string svg = canvas.document();
  EXPECT_NE(svg.find(">Level (dBFS)<"), std::string::npos);
  EXPECT_EQ(count(svg, "fill=\"#c03a2b\""), 0u);
}

// Counts what is drawn, and stops a drawing that would never end.
class CountingCanvas final : public Canvas {
 public:
  void line(const std::vector<Point2>&, Colour, double) override { count(); }
  void dot(Point2, double, Colour) override { count(); }
  void text(Point2, const std::string&, double, Anchor, Colour, bool) override { count(); }
  std::size_t drawn = 0;

 private:
  void count() {
    if (++drawn > 100'000) {
      throw std::runtime_error("the plot draws without end");
    }
  }
};

TEST(BodePlot, LevelsFarBeyondAnyDeviceDrawInFewStrokes) {
  // A file read back may hold any finite figure: one step at 1e300 dB has a range far wider
  // than its grid's step.
  for (const double level : {1e300, -1e300, 1e17}) {
    SCOPED_TRACE(level);
    const std::vector<ResponsePoint> points = {point(1, 1000, level, 10.0)};
    CountingCanvas canvas;
    EXPECT_NO_THROW(drawBodePlot(canvas, points));
    EXPECT_LT(canvas.drawn, 1000u);
  }
}

std::uint32_t bigEndian(const std::string& bytes, std::size_t at) {
  return (static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at])) << 24) |
         (static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + 1])) << 16) |
         (static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + 2])) << 8) |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + 3]));
}

TEST(BodePlot, PngChunksCheckOutAndItsPixelsInflate) {
  const std::string path = ::testing::TempDir() + "tivolan-bode-test.png";
  ASSERT_TRUE(writeBodePlot(path, Wrapping).ok());
  std::ifstream file(path, std::ios::binary);
  const std::string png((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ASSERT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  std::size_t at = 8;
  std::string pixels;
  std::vector<std::string> types;
  while (at + 12 <= png.size()) {
    const std::uint32_t length = bigEndian(png, at);
    const std::string type = png.substr(at + 4, 4);
    types.push_back(type);
    const std::string typed = png.substr(at + 4, 4 + length);
    EXPECT_EQ(
        bigEndian(png, at + 8 + length),
        crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size())))
        << type;
    if (type == "IHDR") {
      EXPECT_EQ(bigEndian(png, at + 8), static_cast<std::uint32_t>(PlotWidth));
      EXPECT_EQ(bigEndian(png, at + 12), static_cast<std::uint32_t>(PlotHeight));
    }
    if (type == "IDAT") {
      pixels += png.substr(at + 8, length);
    }
    at += 12 + length;
  }
  EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
  std::vector<Bytef> raw(static_cast<std::size_t>(PlotHeight) * (1 + 3 * PlotWidth));
  uLongf size = raw.size();
  ASSERT_EQ(uncompress(raw.data(), &size, reinterpret_cast<const Bytef*>(pixels.data()),
                       static_cast<uLong>(pixels.size())),
            Z_OK);
  EXPECT_EQ(size, raw.size());
  // Something was drawn in the gain curve's colour.
  std::size_t blue = 0;
  for (std::size_t i = 0; i + 2 < raw.size(); ++i) {
    blue += raw[i] == 0x1f && raw[i + 1] == 0x5f && raw[i + 2] == 0xbf;
  }
  EXPECT_GT(blue, 100u);
}

// The frequency under a position is the one the plot drew there: the SVG's first gain point, at
// 20 Hz, and its last, at 20 kHz, read back through the inverse of the frequency axis.
TEST(BodePlot, TheFrequencyUnderAPositionIsWhereThePlotDrewIt) {
  SvgCanvas canvas(PlotWidth, PlotHeight);
  drawBodePlot(canvas, Wrapping);
  const std::string svg = canvas.document();
  const auto gainLine = svg.find("stroke=\"#1f5fbf\"");
  ASSERT_NE(gainLine, std::string::npos);
  const auto points = svg.find("points=\"", gainLine);
  ASSERT_NE(points, std::string::npos);
  std::istringstream coordinates(svg.substr(points + 8, svg.find('"', points + 8) - points - 8));
  std::vector<double> xs;
  for (std::string pair; coordinates >> pair;) {
    xs.push_back(std::stod(pair.substr(0, pair.find(','))));
  }
  ASSERT_EQ(xs.size(), Wrapping.size());
  for (std::size_t i = 0; i < xs.size(); ++i) {
    SCOPED_TRACE(Wrapping[i].frequencyHz);
    EXPECT_NEAR(bodePlotFrequencyAt(Wrapping, xs[i]) / Wrapping[i].frequencyHz, 1.0, 1e-3);
  }
}

}  // namespace

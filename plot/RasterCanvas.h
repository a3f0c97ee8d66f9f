// The canvas as pixels (RGB, 8 bits a channel), for the PNG plot. Lines are drawn with a round
// brush; texts with the 5x7 pixel font, scaled to whole pixels.
#pragma once

#include <cstdint>
#include <vector>

#include "plot/Canvas.h"

class RasterCanvas final : public Canvas {
 public:
  RasterCanvas(int width, int height);
  void line(const std::vector<Point2>& points, Colour colour, double width) override;
  void dot(Point2 centre, double radius, Colour colour) override;
  void text(Point2 position, const std::string& text, double size, Anchor anchor, Colour colour,
            bool vertical) override;

  int width() const { return width_; }
  int height() const { return height_; }
  // Rows top to bottom, three bytes a pixel.
  const std::vector<std::uint8_t>& pixels() const { return pixels_; }

 private:
  void put(int x, int y, Colour colour);
  void disc(double cx, double cy, double radius, Colour colour);

  int width_;
  int height_;
  std::vector<std::uint8_t> pixels_;
};

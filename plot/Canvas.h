// What the plot's layout draws on: lines and texts in pixels, y downwards. Two canvases exist, one
// that writes SVG and one that fills pixels for a PNG, so the layout is written once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Point2 {
  double x = 0.0;
  double y = 0.0;
};

struct Colour {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
};

enum class Anchor { Start, Middle, End };

class Canvas {
 public:
  virtual ~Canvas() = default;
  virtual void line(const std::vector<Point2>& points, Colour colour, double width) = 0;
  virtual void dot(Point2 centre, double radius, Colour colour) = 0;
  // size is the text's height in pixels; the baseline sits at position.y. vertical turns the text
  // a quarter turn anticlockwise about position.
  virtual void text(Point2 position, const std::string& text, double size, Anchor anchor,
                    Colour colour, bool vertical = false) = 0;
};

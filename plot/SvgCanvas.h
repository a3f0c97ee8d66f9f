// The canvas as SVG text.
#pragma once

#include <string>

#include "plot/Canvas.h"

class SvgCanvas final : public Canvas {
 public:
  SvgCanvas(int width, int height);
  void line(const std::vector<Point2>& points, Colour colour, double width) override;
  void dot(Point2 centre, double radius, Colour colour) override;
  void text(Point2 position, const std::string& text, double size, Anchor anchor, Colour colour,
            bool vertical) override;
  // The document, closed.
  std::string document() const;

 private:
  std::string body_;
  int width_;
  int height_;
};

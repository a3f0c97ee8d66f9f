// A canvas that draws a layout made for one size at another: positions stretched to the target's
// width and height, line widths and texts by the smaller of the two stretches, so the plot's
// fixed layout fills a window's area at any size and any DPI.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "plot/Canvas.h"

class ScaledCanvas final : public Canvas {
 public:
  ScaledCanvas(Canvas& target, double scaleX, double scaleY)
      : target_(target), scaleX_(scaleX), scaleY_(scaleY), scale_(std::min(scaleX, scaleY)) {}

  void line(const std::vector<Point2>& points, Colour colour, double width) override {
    std::vector<Point2> scaled;
    scaled.reserve(points.size());
    for (const Point2& p : points) {
      scaled.push_back(at(p));
    }
    target_.line(scaled, colour, width * scale_);
  }
  void dot(Point2 centre, double radius, Colour colour) override {
    target_.dot(at(centre), radius * scale_, colour);
  }
  void text(Point2 position, const std::string& text, double size, Anchor anchor, Colour colour,
            bool vertical) override {
    target_.text(at(position), text, size * scale_, anchor, colour, vertical);
  }

 private:
  Point2 at(Point2 p) const { return {p.x * scaleX_, p.y * scaleY_}; }

  Canvas& target_;
  double scaleX_;
  double scaleY_;
  double scale_;
};

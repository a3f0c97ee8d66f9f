#include "plot/RasterCanvas.h"

#include <algorithm>
#include <cmath>

#include "plot/PixelFont.h"

RasterCanvas::RasterCanvas(int width, int height)
    : width_(width),
      height_(height),
      pixels_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3, 0xff) {}

void RasterCanvas::put(int x, int y, Colour colour) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) {
    return;
  }
  const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                          static_cast<std::size_t>(x)) *
                         3;
  pixels_[at] = colour.r;
  pixels_[at + 1] = colour.g;
  pixels_[at + 2] = colour.b;
}

void RasterCanvas::disc(double cx, double cy, double radius, Colour colour) {
  const int r = static_cast<int>(std::ceil(radius));
  for (int dy = -r; dy <= r; ++dy) {
    for (int dx = -r; dx <= r; ++dx) {
      if (dx * dx + dy * dy <= radius * radius + 0.25) {
        put(static_cast<int>(std::lround(cx)) + dx, static_cast<int>(std::lround(cy)) + dy, colour);
      }
    }
  }
}

void RasterCanvas::line(const std::vector<Point2>& points, Colour colour, double width) {
  for (std::size_t i = 1; i < points.size(); ++i) {
    const Point2 a = points[i - 1];
    const Point2 b = points[i];
    const double length = std::hypot(b.x - a.x, b.y - a.y);
    const int steps = std::max(1, static_cast<int>(std::ceil(length * 2)));
    for (int s = 0; s <= steps; ++s) {
      const double t = static_cast<double>(s) / steps;
      const double x = a.x + t * (b.x - a.x);
      const double y = a.y + t * (b.y - a.y);
      if (width <= 1.0) {
        put(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)), colour);
      } else {
        disc(x, y, width / 2.0, colour);
      }
    }
  }
}

void RasterCanvas::dot(Point2 centre, double radius, Colour colour) {
  disc(centre.x, centre.y, radius, colour);
}

void RasterCanvas::text(Point2 position, const std::string& text, double size, Anchor anchor,
                        Colour colour, bool vertical) {
  // The glyph's seven rows stand for the text's height; one blank column between glyphs.
  const int scale = std::max(1, static_cast<int>(std::lround(size / 8.0)));
  const int advance = (GlyphWidth + 1) * scale;
  const int length = static_cast<int>(text.size()) * advance - scale;
  double start = 0.0;
  if (anchor == Anchor::Middle) {
    start = -length / 2.0;
  } else if (anchor == Anchor::End) {
    start = -length;
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto rows = glyphRows(text[i]);
    for (int row = 0; row < GlyphHeight; ++row) {
      for (int col = 0; col < GlyphWidth; ++col) {
        if ((rows[static_cast<std::size_t>(row)] & (0x10 >> col)) == 0) {
          continue;
        }
        for (int sy = 0; sy < scale; ++sy) {
          for (int sx = 0; sx < scale; ++sx) {
            // Along the text, and up from the baseline.
            const double along = start + static_cast<double>(i) * advance + col * scale + sx;
            const double up = (GlyphHeight - row) * scale - sy;
            const double x = vertical ? position.x - up : position.x + along;
            const double y = vertical ? position.y - along : position.y - up;
            put(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)), colour);
          }
        }
      }
    }
  }
}

#include "plot/SvgCanvas.h"

#include <array>
#include <charconv>
#include <cstdio>

namespace {

std::string number(double value) {
  std::array<char, 32> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                    std::chars_format::fixed, 1);
  return std::string(buffer.data(), result.ptr);
}

std::string colourText(Colour colour) {
  std::array<char, 8> text{};
  std::snprintf(text.data(), text.size(), "#%02x%02x%02x", colour.r, colour.g, colour.b);
  return text.data();
}

std::string escaped(const std::string& text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace

SvgCanvas::SvgCanvas(int width, int height) : width_(width), height_(height) {}

void SvgCanvas::line(const std::vector<Point2>& points, Colour colour, double width) {
  body_ += "<polyline fill=\"none\" stroke=\"" + colourText(colour) + "\" stroke-width=\"" +
           number(width) + "\" points=\"";
  for (const Point2& p : points) {
    body_ += number(p.x) + "," + number(p.y) + " ";
  }
  body_ += "\"/>\n";
}

void SvgCanvas::dot(Point2 centre, double radius, Colour colour) {
  body_ += "<circle cx=\"" + number(centre.x) + "\" cy=\"" + number(centre.y) + "\" r=\"" +
           number(radius) + "\" fill=\"" + colourText(colour) + "\"/>\n";
}

void SvgCanvas::text(Point2 position, const std::string& text, double size, Anchor anchor,
                     Colour colour, bool vertical) {
  const char* anchorText =
      anchor == Anchor::Start ? "start" : (anchor == Anchor::Middle ? "middle" : "end");
  body_ += "<text x=\"" + number(position.x) + "\" y=\"" + number(position.y) + "\" font-size=\"" +
           number(size) + "\" text-anchor=\"" + anchorText + "\" fill=\"" + colourText(colour) +
           "\"";
  if (vertical) {
    body_ += " transform=\"rotate(-90 " + number(position.x) + " " + number(position.y) + ")\"";
  }
  // Appended piece by piece: GCC 12 warns (-Wrestrict, falsely) on '">" + text' at -O3.
  body_ += '>';
  body_ += escaped(text);
  body_ += "</text>\n";
}

std::string SvgCanvas::document() const {
  const std::string w = std::to_string(width_);
  const std::string h = std::to_string(height_);
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
         w + "\" height=\"" + h + "\" viewBox=\"0 0 " + w + " " + h +
         "\" font-family=\"sans-serif\">\n" +
         "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n" + body_ + "</svg>\n";
}

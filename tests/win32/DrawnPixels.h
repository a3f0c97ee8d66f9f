// What a control shows on the screen, read back pixel by pixel, and how readable its text is
// there: the contrast, as WCAG 2 defines it, between the background (the colour most of the
// control shows) and the text's colour that stands out from it most.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

#include "tests/win32/UserActions.h"

// The control's client area as the screen shows it once every pending message is handled, from
// its column firstColumn on (a check box's text, without its box). No repainting is asked for:
// a control may draw itself outside WM_PAINT (as it is disabled), and that is what the user sees.
inline std::vector<COLORREF> drawnPixels(HWND control, int firstColumn = 0) {
  processPendingMessages();
  UpdateWindow(control);
  RECT area;
  GetClientRect(control, &area);
  const int width = area.right;
  const int height = area.bottom;
  BITMAPINFO format{};
  format.bmiHeader.biSize = sizeof(format.bmiHeader);
  format.bmiHeader.biWidth = width;
  format.bmiHeader.biHeight = -height;  // top row first
  format.bmiHeader.biPlanes = 1;
  format.bmiHeader.biBitCount = 32;
  format.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  const HDC screen = GetDC(control);
  const HDC copy = CreateCompatibleDC(screen);
  const HBITMAP canvas = CreateDIBSection(copy, &format, DIB_RGB_COLORS, &bits, nullptr, 0);
  const HGDIOBJ previous = SelectObject(copy, canvas);
  BitBlt(copy, 0, 0, width, height, screen, 0, 0, SRCCOPY);
  GdiFlush();
  std::vector<COLORREF> pixels;
  const auto* row = static_cast<const std::uint32_t*>(bits);
  for (int y = 0; y < height; ++y) {
    for (int x = firstColumn; x < width; ++x) {
      // The DIB holds 0x00RRGGBB; a COLORREF is 0x00BBGGRR.
      const std::uint32_t p = row[y * width + x];
      pixels.push_back(RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF));
    }
  }
  SelectObject(copy, previous);
  DeleteObject(canvas);
  DeleteDC(copy);
  ReleaseDC(control, screen);
  return pixels;
}

inline double relativeLuminance(COLORREF colour) {
  const auto channel = [](int value) {
    const double c = value / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(GetRValue(colour)) + 0.7152 * channel(GetGValue(colour)) +
         0.0722 * channel(GetBValue(colour));
}

inline double contrastRatio(COLORREF a, COLORREF b) {
  const double la = relativeLuminance(a);
  const double lb = relativeLuminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

struct TextContrast {
  COLORREF background = 0;
  COLORREF text = 0;
  double ratio = 1.0;
  // Pixels that are not the background's colour: none means no text was drawn at all.
  std::size_t textPixels = 0;
};

inline TextContrast textContrast(const std::vector<COLORREF>& pixels) {
  std::map<COLORREF, std::size_t> counts;
  for (const COLORREF p : pixels) {
    ++counts[p];
  }
  TextContrast found;
  if (counts.empty()) {
    return found;
  }
  found.background =
      std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
        return a.second < b.second;
      })->first;
  found.text = found.background;
  for (const auto& [colour, count] : counts) {
    if (colour == found.background) {
      continue;
    }
    found.textPixels += count;
    const double ratio = contrastRatio(colour, found.background);
    if (ratio > found.ratio) {
      found.ratio = ratio;
      found.text = colour;
    }
  }
  return found;
}

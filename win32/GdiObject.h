// A GDI object (font, brush) that is deleted with its owner.
#pragma once

#include <windows.h>

#include <memory>
#include <type_traits>

namespace win32 {

struct GdiObjectDeleter {
  void operator()(void* object) const { DeleteObject(static_cast<HGDIOBJ>(object)); }
};

template <class Handle>
using GdiObject = std::unique_ptr<std::remove_pointer_t<Handle>, GdiObjectDeleter>;

using OwnedFont = GdiObject<HFONT>;
using OwnedBrush = GdiObject<HBRUSH>;

// A font of the design, given in pixels like every position of the fixed layout.
inline OwnedFont MakeFont(const wchar_t* family, int pixelHeight, bool bold,
                          BYTE pitchAndFamily = DEFAULT_PITCH | FF_DONTCARE) {
  LOGFONTW font{};
  // A negative height asks for the characters' height, as a point size does.
  font.lfHeight = -pixelHeight;
  font.lfWeight = bold ? FW_BOLD : FW_NORMAL;
  font.lfCharSet = DEFAULT_CHARSET;
  font.lfQuality = DEFAULT_QUALITY;
  font.lfPitchAndFamily = pitchAndFamily;
  lstrcpynW(font.lfFaceName, family, LF_FACESIZE);
  return OwnedFont(CreateFontIndirectW(&font));
}

inline OwnedBrush MakeBrush(COLORREF colour) {
  return OwnedBrush(CreateSolidBrush(colour));
}

}  // namespace win32

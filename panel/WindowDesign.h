// The window's design, which every window of the panel draws alike whatever its toolkit: the
// client area, the fonts, the menu bar, the status bar and each component's place, text and
// start-up value. Places are pixels at 96 dots per inch, within the component's parent.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "panel/PanelView.h"

namespace panel::design {

struct Box {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool operator==(const Box&) const = default;
};

// The area below the menu bar, status bar included; a fixed single border around it.
inline constexpr int ClientWidth = 441;
inline constexpr int ClientHeight = 365;
inline constexpr int StatusBarHeight = 19;
// The status bar's two panels: the first this wide, the message panel the rest.
inline constexpr int StatusPanelWidth = 50;

inline constexpr std::u16string_view WindowCaption = u"Tivolan";
// The layout is fixed in pixels, so fonts are given as pixel heights: Tahoma 8 pt for the window
// and 10 pt bold for the generator panels' titles.
inline constexpr std::u16string_view FontFamily = u"Tahoma";
inline constexpr int WindowFontPixels = 11;
inline constexpr int PanelTitleFontPixels = 13;

// Entries of the menu bar, without sub-entries or handlers: choosing one does nothing.
inline constexpr std::array<std::u16string_view, 3> MenuEntries = {u"Fichier", u"Séquence",
                                                                   u"Aide"};

// The top strip, without a border, and the detection label on it.
inline constexpr Box DetectionPanel{0, 0, ClientWidth, 41};
inline constexpr Box DetectionLabel{223, 8, 209, 25};

// A generator's panel, lowered, and its title.
struct GeneratorPanel {
  Box place;
  std::u16string_view title;
};
inline constexpr std::array<GeneratorPanel, 2> GeneratorPanels = {{
    {{8, 47, 209, 290}, u"Générateur 1"},
    {{223, 47, 209, 290}, u"Générateur 2"},
}};
inline constexpr Box PanelTitle{16, 8, 177, 25};

// A generator control in its panel: the check box, a waveform button or a numeric field (a
// caption above an edit with its spin buttons).
struct Control {
  Box place;
  std::u16string_view text;
};
constexpr Control ControlOf(Role role) {
  switch (role) {
    case Role::Enabled:
      return {{16, 32, 121, 17}, u"Générateur actif"};
    case Role::Sine:
      return {{16, 64, 50, 17}, u"Sinus"};
    case Role::Triangle:
      return {{72, 64, 65, 17}, u"Triangle"};
    case Role::Square:
      return {{143, 64, 50, 17}, u"Carré"};
    case Role::Freq:
      return {{16, 108, 177, 39}, u"Fréquence (Hz)"};
    case Role::Phase:
      return {{16, 172, 177, 39}, u"Phase (degrés)"};
    case Role::Amplitude:
      return {{16, 236, 177, 39}, u"Amplitude (dBu)"};
  }
  return {};
}

// A numeric field's nominal range, which its spin buttons and screen readers show but which
// typing, stepping and the program's writes are not held to, and its value at start-up.
struct FieldValues {
  double start = 0.0;
  double minimum = 0.0;
  double maximum = 0.0;
};
constexpr FieldValues FieldValuesOf(ControlId field) {
  switch (field.role) {
    case Role::Freq:
      return {1000.0, 0.1, 999999.9};
    case Role::Phase:
      // Generator 2 starts in antiphase to generator 1.
      return {field.gen == 1 ? 0.0 : 180.0, 0.0, 359.9};
    case Role::Amplitude:
      return {-12.0, -60.0, 12.0};
    default:
      return {};
  }
}

// At start-up both generators are on and on sine.
constexpr bool CheckedAtStart(Role role) {
  return role == Role::Enabled || role == Role::Sine;
}

}  // namespace panel::design

// What a screen reader says for a generator's controls, in both windows: what each control is and
// for which generator, "Fréquence (Hz), Générateur 1". Both panels show the same texts, so a
// control's own label alone would not tell the two generators apart.
#pragma once

#include <string>
#include <string_view>

namespace panel {

// The spin buttons of a field draw arrows, not text: their names say what they do.
inline constexpr std::u16string_view StepUpName = u"Augmenter";
inline constexpr std::u16string_view StepDownName = u"Diminuer";

// "<what>, <generator>": the accessible name of a generator's control (or of a part of one).
inline std::u16string GeneratorControlName(std::u16string_view what,
                                           std::u16string_view generator) {
  std::u16string name(what);
  name += u", ";
  name += generator;
  return name;
}

}  // namespace panel

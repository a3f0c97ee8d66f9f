// The float spin edit's reading of its text, FloatValue(), on arbitrary strings in the locales
// whose separators matter to the window: C and en_US read "1234.5", fr_FR and de_DE "1234,5".
// One field is built once; each input sets the user's locale and the field's text.
//
// Property: the value is finite; blank text reads as 0.0; otherwise the value is what QLocale's
// toDouble of the trimmed text gives (group separators refused), or 0.0 when that is no finite
// number; a plain number (sign, digits, the locale's decimal separator, digits) reads as the
// double nearest to it; and the text the field shows for the value reads back as the value
// rounded to one decimal.
//
// Input: a byte choosing the locale, then the text as UTF-8 (invalid sequences read as U+FFFD).
// Needs a QApplication.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "tests/fuzz/Verdict.h"

class FloatSpinEdit;

namespace fuzz {

class SpinTextHarness {
 public:
  SpinTextHarness();
  ~SpinTextHarness();
  SpinTextHarness(const SpinTextHarness&) = delete;
  SpinTextHarness& operator=(const SpinTextHarness&) = delete;

  Verdict check(std::span<const std::uint8_t> input);

 private:
  std::unique_ptr<FloatSpinEdit> field_;
};

}  // namespace fuzz

/*
 * Words one measured step as a single line of text. readoutPartsAt picks the step and its values;
 * here each part that is present is formatted and appended in a fixed order, from the step's
 * number to its distortion. The pieces are joined without a separator, so each text resource has
 * to bring its own.
 */
#include "win32-response/ResponseReadout.h"

#include "response-session/ResponseReadout.h"
#include "win32-response/TextIds.h"

std::wstring responseReadoutAt(const WindowTexts& texts, const std::vector<ResponsePoint>& points,
                               double hz) {
  const std::optional<ReadoutParts> parts = readoutPartsAt(points, hz);
  if (!parts) {
    return {};
  }
  std::wstring text = texts.format(
      TEXT_READOUT_STEP, {std::to_wstring(parts->step), texts.number(parts->frequencyHz, 3)});
  // Gain, phase and level are optional one by one: a step without a value leaves its piece out
  // instead of showing a zero.
  if (parts->gainDb) {
    text += texts.format(TEXT_READOUT_GAIN, {texts.number(*parts->gainDb, 3)});
  }
  if (parts->phaseDeg) {
    text += texts.format(TEXT_READOUT_PHASE, {texts.number(*parts->phaseDeg, 2)});
  }
  if (parts->levelDbfs) {
    text += texts.format(TEXT_READOUT_LEVEL, {texts.number(*parts->levelDbfs, 2)});
  }
  if (parts->clipped.any()) {
    text += texts.text(parts->clipped.left && parts->clipped.right ? TEXT_READOUT_CLIPPED_BOTH
                       : parts->clipped.left                       ? TEXT_READOUT_CLIPPED_LEFT
                                                                   : TEXT_READOUT_CLIPPED_RIGHT);
  }
  // Open and short have words of their own and no number; an unmeasured impedance adds nothing.
  switch (parts->impedance) {
    case ReadoutParts::Impedance::Measured:
      text += texts.format(TEXT_READOUT_IMPEDANCE,
                           {texts.number(parts->ohms, 2), texts.number(parts->impedanceDeg, 1)});
      break;
    case ReadoutParts::Impedance::Open:
      text += texts.text(TEXT_READOUT_OPEN);
      break;
    case ReadoutParts::Impedance::Short:
      text += texts.text(TEXT_READOUT_SHORT);
      break;
    case ReadoutParts::Impedance::Unmeasured:
      break;
  }
  // The distortion comes with two counts, counted and harmonics, passed in that order.
  switch (parts->thd) {
    case ReadoutParts::Thd::Measured:
      text += texts.format(TEXT_READOUT_THD,
                           {texts.number(parts->thdPercent, 4), std::to_wstring(parts->counted),
                            std::to_wstring(parts->harmonics)});
      break;
    case ReadoutParts::Thd::NoneAboveNoise:
      text += texts.text(TEXT_READOUT_NO_HARMONIC);
      break;
    case ReadoutParts::Thd::Unmeasured:
      break;
  }
  return text;
}

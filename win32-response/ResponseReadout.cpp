#include "win32-response/ResponseReadout.h"

#include "response-session/ResponseReadout.h"
#include "text/FixedText.h"

std::string responseReadoutAt(const std::vector<ResponsePoint>& points, double hz) {
  const std::optional<ReadoutParts> parts = readoutPartsAt(points, hz);
  if (!parts) {
    return {};
  }
  std::string text = "Step ";
  text += std::to_string(parts->step);
  text += ": ";
  text += fixedText(parts->frequencyHz, 3);
  text += " Hz";
  if (parts->gainDb) {
    text += ", gain ";
    text += fixedText(*parts->gainDb, 3);
    text += " dB";
  }
  if (parts->phaseDeg) {
    text += ", phase ";
    text += fixedText(*parts->phaseDeg, 2);
    text += "\u00b0";
  }
  if (parts->levelDbfs) {
    text += ", level ";
    text += fixedText(*parts->levelDbfs, 2);
    text += " dBFS";
  }
  switch (parts->thd) {
    case ReadoutParts::Thd::Measured:
      text += ", THD ";
      text += fixedText(parts->thdPercent, 4);
      text += " % (";
      text += std::to_string(parts->counted);
      text += " of ";
      text += std::to_string(parts->harmonics);
      text += " harmonics)";
      break;
    case ReadoutParts::Thd::NoneAboveNoise:
      text += ", no harmonic above the noise";
      break;
    case ReadoutParts::Thd::Unmeasured:
      break;
  }
  return text;
}

/*
 * Builds the two saved forms of a response as text, each opening with the setup's comment lines.
 * The CSV leaves its table to responseCsv; the FRD filters, sorts and writes the points itself,
 * with numbers spelled by JsonWriter instead of being rounded to table decimals.
 */
#include <algorithm>
#include <cmath>

#include "response/ResponseFiles.h"
#include "text/JsonWriter.h"

namespace {

std::string exactText(double value) {
  JsonWriter number;
  number.value(value);
  return number.text();
}

bool finite(const std::optional<double>& value) {
  return value && std::isfinite(*value);
}

}  // namespace

std::string responseCsvFile(const ResponseSetup& setup, const std::vector<ResponsePoint>& points,
                            ResponseColumns columns) {
  return responseSetupComments(setup, '#') + responseCsv(points, columns);
}

std::string responseFrdFile(const ResponseSetup& setup, const std::vector<ResponsePoint>& points) {
  const bool withReference = setup.reference != ReferenceInput::None;
  std::vector<const ResponsePoint*> lines;
  for (const ResponsePoint& point : points) {
    const std::optional<double> level =
        withReference ? point.gainDb : std::optional<double>(point.dutDbfs);
    // Each pointer kept here has the values dereferenced further down: a finite gain and phase
    // with a reference, a finite dutDbfs without one.
    if (finite(level) && (!withReference || finite(point.phaseDeg))) {
      lines.push_back(&point);
    }
  }
  // Sorts pointers, so the caller's points keep their order.
  std::sort(lines.begin(), lines.end(), [](const ResponsePoint* a, const ResponsePoint* b) {
    return a->frequencyHz < b->frequencyHz;
  });
  std::string text = responseSetupComments(setup, '*');
  text += "* points: ";
  text += std::to_string(lines.size());
  text += withReference ? "\n* frequency_hz gain_db phase_deg\n"
                        : "\n* frequency_hz dut_dbfs phase_deg\n";
  for (const ResponsePoint* point : lines) {
    text += exactText(point->frequencyHz);
    text += ' ';
    text += exactText(withReference ? *point->gainDb : point->dutDbfs);
    text += ' ';
    text += withReference ? exactText(*point->phaseDeg) : std::string("0");
    text += '\n';
  }
  return text;
}

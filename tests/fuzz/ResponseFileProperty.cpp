/*
 * Checks the reader of saved responses by reading, validating, writing and rereading. checkPoints
 * looks at the steps of an accepted file, written() puts the file back into its own format from
 * the fields that were read, and the second reading must agree with the first on delay, step count
 * and every step. Both plots are then drawn and their output dropped, since they only have to
 * finish without throwing. The first broken rule is returned as text, and an empty verdict means
 * none was.
 */
#include "tests/fuzz/ResponseFileProperty.h"

#include <cmath>
#include <exception>
#include <string>
#include <string_view>

#include "plot/BodePlot.h"
#include "plot/DistortionPlot.h"
#include "plot/SvgCanvas.h"
#include "response/ResponseFiles.h"

namespace fuzz {

namespace {

bool finiteOrNone(const std::optional<double>& value) {
  return !value || std::isfinite(*value);
}

Verdict checkPoints(const ResponseFile& file) {
  const double nyquist = file.rateHz / 2.0;
  for (std::size_t i = 0; i < file.points.size(); ++i) {
    const ResponsePoint& point = file.points[i];
    const std::string step = "step " + std::to_string(i + 1);
    if (point.step != i + 1) {
      return step + " is numbered " + std::to_string(point.step);
    }
    // Written as a negated range so that NaN, which fails every comparison, is rejected as well.
    if (!(point.frequencyHz > 0.0 && point.frequencyHz < nyquist)) {
      return step + " lies outside 0 to half the rate";
    }
    // The first two steps set the direction and each later pair must match it. With 100, 200, 150
    // Hz the first pair rises and the last does not, so step 3 is reported.
    if (i >= 2 && (point.frequencyHz > file.points[i - 1].frequencyHz) !=
                      (file.points[1].frequencyHz > file.points[0].frequencyHz)) {
      return step + " turns the frequencies back";
    }
    // Needed beside the direction test, which lets a repeat through in a falling file: in 200,
    // 100, 100 neither pair rises.
    if (i >= 1 && point.frequencyHz == file.points[i - 1].frequencyHz) {
      return step + " repeats the frequency before";
    }
    // dutDbfs may be minus infinity, but neither NaN nor plus infinity; the optional figures must
    // be finite when present.
    if (!finiteOrNone(point.referenceDbfs) || !finiteOrNone(point.gainDb) ||
        !finiteOrNone(point.phaseDeg) || !finiteOrNone(point.measuredHz) ||
        std::isnan(point.dutDbfs) || point.dutDbfs == INFINITY) {
      return step + " holds a figure that is not finite";
    }
  }
  if (file.kind == ResponseFileKind::Frd && file.points.size() >= 2 &&
      file.points[1].frequencyHz < file.points[0].frequencyHz) {
    return "an .frd read falling in frequency";
  }
  return {};
}

std::string written(const ResponseFile& file) {
  // A file that names no channel count is written with 2.
  ResponseSetup setup;
  setup.program = std::string(ResponseFileProgram);
  setup.rateHz = file.rateHz;
  setup.channels = file.channels.value_or(2);
  setup.reference = file.reference;
  setup.minCycles = file.minCycles;
  setup.measured = file.points.size();
  setup.steps = file.steps;
  setup.delayMs = file.delayMs;
  setup.delayFitted = file.delayFitted;
  return file.kind == ResponseFileKind::Csv ? responseCsvFile(setup, file.points, file.columns)
                                            : responseFrdFile(setup, file.points);
}

}  // namespace

Verdict checkResponseFile(std::span<const std::uint8_t> input) {
  const std::string_view text(reinterpret_cast<const char*>(input.data()), input.size());
  try {
    const auto read = readResponseFile(text);
    if (!read) {
      if (read.problem().message.empty()) {
        return "a refusal that says nothing";
      }
      return {};
    }
    if (Verdict verdict = checkPoints(*read); !verdict.empty()) {
      return verdict;
    }
    const std::string again = written(*read);
    const auto reread = readResponseFile(again);
    if (!reread) {
      return "what was read, written again, is refused at line " +
             std::to_string(reread.problem().line) + ": " + reread.problem().message;
    }
    if (reread->delayMs != read->delayMs || reread->delayFitted != read->delayFitted) {
      return "written again, the delay reads otherwise";
    }
    if (reread->points.size() != read->points.size()) {
      return "written again, the file holds " + std::to_string(reread->points.size()) +
             " steps instead of " + std::to_string(read->points.size());
    }
    for (std::size_t i = 0; i < read->points.size(); ++i) {
      // Both steps are formatted with the first reading's step count and columns, so a difference
      // in the text can come only from the points themselves.
      if (responseJsonLine(reread->points[i], read->steps, read->columns) !=
          responseJsonLine(read->points[i], read->steps, read->columns)) {
        return "written again, step " + std::to_string(i + 1) + " reads otherwise";
      }
    }
    SvgCanvas bode(PlotWidth, PlotHeight);
    drawBodePlot(bode, read->points);
    SvgCanvas distortion(PlotWidth, PlotHeight);
    drawDistortionPlot(distortion, read->points);
  } catch (const std::exception& error) {
    return std::string("the reader threw: ") + error.what();
  }
  return {};
}

}  // namespace fuzz

/*
 * Turns arbitrary bytes into a verdict: empty when every rule held, otherwise the text of the
 * first one broken. A refusal passes as long as it gives a reason. When the bytes are accepted,
 * each stored memory goes through checkBounds, and the whole is then written, read again and
 * compared memory by memory. A second writing is compared with the first as text, and an exception
 * anywhere on this path becomes a verdict too.
 */
#include "tests/fuzz/MemoryFileProperty.h"

#include <exception>
#include <string>
#include <string_view>

#include "protocol/ReportLayout.h"
#include "protocol/Waveform.h"
#include "scpi/MemoryFile.h"
#include "scpi/StepValues.h"

namespace fuzz {

namespace {

Verdict checkBounds(const scpi::SavedSettings& settings) {
  using namespace scpi;
  for (int gen = 1; gen <= GenCount; ++gen) {
    const GeneratorSettings& generator = settings.generators[gen];
    if (!FrequencyFitsReport(generator.frequencyHz) || !waveformOf(generator.ctrlWord)) {
      return "a generator's settings outside what the report carries";
    }
    // Generator numbers start at 1 and index settings.generators directly, but steps counts from
    // 0: generator 1 has steps.at(0).
    const StepSetup& steps = settings.steps.at(static_cast<std::size_t>(gen - 1));
    const SweepSetup& sweep = steps.sweep;
    if (sweep.points < MinSweepPoints || sweep.points > MaxSweepPoints || sweep.count < 1 ||
        sweep.count > MaxSweepCount || !dwellFits(sweep.dwellSeconds) ||
        !FrequencyFitsReport(sweep.startHz) || !FrequencyFitsReport(sweep.stopHz)) {
      return "a sweep outside its bounds";
    }
    const ListSetup& list = steps.list;
    // An empty frequency list passes while an empty dwell list does not. The two lengths are not
    // compared here, so 5 frequencies with 3 dwells pass.
    if (list.frequenciesHz.size() > MaxListPoints || list.dwellSeconds.empty() ||
        list.dwellSeconds.size() > MaxListPoints) {
      return "a list longer than its bound";
    }
    for (const double hz : list.frequenciesHz) {
      if (!FrequencyFitsReport(hz)) {
        return "a list frequency the report cannot carry";
      }
    }
    for (const double seconds : list.dwellSeconds) {
      if (!dwellFits(seconds)) {
        return "a list dwell outside its bounds";
      }
    }
  }
  return {};
}

}  // namespace

Verdict checkMemoryFile(std::span<const std::uint8_t> input) {
  const std::string_view text(reinterpret_cast<const char*>(input.data()), input.size());
  try {
    const auto read = scpi::readMemoryFile(text);
    if (!read) {
      if (read.problem().empty()) {
        return "a refusal that says nothing";
      }
      return {};
    }
    for (const auto& memory : *read) {
      if (memory) {
        if (Verdict verdict = checkBounds(*memory); !verdict.empty()) {
          return verdict;
        }
      }
    }
    const std::string written = scpi::memoryFileText(*read);
    const auto again = scpi::readMemoryFile(written);
    if (!again) {
      return "what was read does not read back once written: " + again.problem();
    }
    for (std::size_t n = 0; n < read->size(); ++n) {
      const auto& a = read->at(n);
      const auto& b = again->at(n);
      // Presence is compared first, so both optionals hold a value by the time they are
      // dereferenced.
      if (a.has_value() != b.has_value() || (a && !(*a == *b))) {
        return "memory " + std::to_string(n) + " reads back otherwise once written";
      }
    }
    if (scpi::memoryFileText(*again) != written) {
      return "a file written twice is not the same";
    }
  } catch (const std::exception& error) {
    return std::string("reading the file threw: ") + error.what();
  }
  return {};
}

}  // namespace fuzz

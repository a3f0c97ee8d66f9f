#include "tests/fuzz/ScpiLineProperty.h"

#include <exception>
#include <string>
#include <string_view>

#include "scpi/Executor.h"
#include "tests/scpi/FakeGenerator.h"

namespace fuzz {

namespace {

bool knownWaveform(std::uint16_t ctrlWord) {
  return ctrlWord == cwSine || ctrlWord == cwTriangle || ctrlWord == cwSquare;
}

Verdict checkReport(const TReportBuffer& report) {
  if (report[0] != 0) {
    return "a report with report ID " + std::to_string(report[0]);
  }
  TReportBuffer rebuilt{};
  for (int gen = 1; gen <= GenCount; ++gen) {
    const GenBlockFields fields = ReadGenBlock(GenBlockOfReport(report, gen));
    if (!knownWaveform(fields.ctrlWord)) {
      return "generator " + std::to_string(gen) + " sent control word " +
             std::to_string(fields.ctrlWord);
    }
    WriteGenBlock(GenBlockOfReport(rebuilt, gen),
                  GenBlockFor(ReportsRunning(fields.enableByte), fields.ctrlWord,
                              MilliHzToHz(fields.dwFreq)));
  }
  if (rebuilt != report) {
    return "a report that is not the block of its own settings, or with a reserved byte set";
  }
  return {};
}

}  // namespace

Verdict checkScpiLines(std::span<const std::uint8_t> input) {
  FakeGenerator generator;
  scpi::Executor executor(generator, scpi::Identity{"Quorvel", "Tivolan", "0", "fuzz"});
  const std::string_view bytes(reinterpret_cast<const char*>(input.data()), input.size());
  try {
    std::size_t start = 0;
    while (start <= bytes.size()) {
      const std::size_t end = std::min(bytes.find('\n', start), bytes.size());
      const auto response = executor.executeLine(bytes.substr(start, end - start));
      if (response && response->find('\n') != std::string::npos) {
        return "a response with a newline in it: " + *response;
      }
      if (executor.errorCount() > scpi::ErrorQueue::Depth) {
        return "the error queue grew past its depth";
      }
      start = end + 1;
    }
  } catch (const std::exception& error) {
    return std::string("the executor threw: ") + error.what();
  }
  for (const TReportBuffer& report : generator.sent) {
    if (Verdict verdict = checkReport(report); !verdict.empty()) {
      return verdict;
    }
  }
  return {};
}

}  // namespace fuzz

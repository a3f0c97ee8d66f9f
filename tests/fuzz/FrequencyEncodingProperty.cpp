#include "tests/fuzz/FrequencyEncodingProperty.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "protocol/ControlReport.h"
#include "protocol/DdsWords.h"
#include "protocol/Errors.h"
#include "protocol/GenState.h"
#include "tests/fuzz/InputReader.h"
#include "tests/fuzz/X87Reference.h"

namespace fuzz {
namespace {

constexpr std::uint8_t GenNumberMask = 0x03;
constexpr std::uint8_t ActiveBoxBit = 0x04;
// What HidOutReport holds before the call where the input has no bytes left for it.
constexpr std::uint8_t FillerByte = 0xA5;
// Generator g's block starts at 1 + 32 * (g - 1), behind the report-ID byte.
constexpr std::size_t FirstBlockOffset = 1;
constexpr std::size_t BlockStride = 32;

std::string show(double freqHz) {
  char text[64];
  std::snprintf(text, sizeof text, "%a (%.17g Hz)", freqHz, freqHz);
  return text;
}

// Runs one conversion against the reference integer: its low 32 bits, or InvalidOperationError
// where there is none.
Verdict checkConversion(const char* name, const std::function<std::uint32_t(double)>& convert,
                        std::optional<std::int64_t> reference, double freqHz) {
  // Described only when something is wrong: formatting every input would be most of the run.
  const auto where = [&] { return std::string(name) + " of " + show(freqHz); };
  try {
    const std::uint32_t got = convert(freqHz);
    if (!reference) {
      return where() + " gave " + std::to_string(got) + " instead of InvalidOperationError";
    }
    const auto expected = static_cast<std::uint32_t>(static_cast<std::uint64_t>(*reference));
    if (got != expected) {
      return where() + " gave " + std::to_string(got) + ", the reference " +
             std::to_string(expected);
    }
  } catch (const InvalidOperationError&) {
    if (reference) {
      return where() + " threw InvalidOperationError; the reference has " +
             std::to_string(*reference);
    }
  } catch (const std::exception& e) {
    return where() + " threw " + e.what();
  }
  return {};
}

// The block as the report layout defines it, built field by field from the reference values.
std::array<std::uint8_t, 11> expectedBlock(bool active, std::uint16_t ctrlWord,
                                           std::uint32_t milliHz, std::uint32_t tuningWord) {
  constexpr std::uint16_t Freq0Prefix = 0x4000;
  constexpr std::uint32_t FourteenBits = 0x3FFF;
  const auto lsbWord = static_cast<std::uint16_t>(Freq0Prefix | (tuningWord & FourteenBits));
  const auto msbWord =
      static_cast<std::uint16_t>(Freq0Prefix | ((tuningWord >> 14) & FourteenBits));
  return {
      active ? std::uint8_t{0x00} : std::uint8_t{0xFF}, static_cast<std::uint8_t>(ctrlWord),
      static_cast<std::uint8_t>(ctrlWord >> 8),         static_cast<std::uint8_t>(milliHz),
      static_cast<std::uint8_t>(milliHz >> 8),          static_cast<std::uint8_t>(milliHz >> 16),
      static_cast<std::uint8_t>(milliHz >> 24),         static_cast<std::uint8_t>(lsbWord),
      static_cast<std::uint8_t>(lsbWord >> 8),          static_cast<std::uint8_t>(msbWord),
      static_cast<std::uint8_t>(msbWord >> 8)};
}

std::string firstDifference(const TReportBuffer& got, const TReportBuffer& expected) {
  for (std::size_t i = 0; i < got.size(); ++i) {
    if (got[i] != expected[i]) {
      return "offset " + std::to_string(i) + " holds " + std::to_string(got[i]) + ", expected " +
             std::to_string(expected[i]);
    }
  }
  return {};
}

enum class Outcome { Encoded, RangeError, BadGenerator, OtherError };

Verdict checkEncodeGenBlock(TReportBuffer& HidOutReport, std::uint8_t gen, bool active,
                            std::uint16_t ctrlWord, double freqHz,
                            std::optional<std::int64_t> milliHz,
                            std::optional<std::int64_t> tuningWord) {
  const auto call = [&] {
    return "EncodeGenBlock(" + std::to_string(gen) + ", " + (active ? "true" : "false") + ", " +
           std::to_string(ctrlWord) + ", " + show(freqHz) + ")";
  };
  const TReportBuffer before = HidOutReport;

  Outcome outcome = Outcome::OtherError;
  std::uint32_t returned = 0;
  std::string otherError;
  try {
    const auto encoded = EncodeGenBlock(HidOutReport, gen, active, ctrlWord, freqHz);
    if (encoded) {
      returned = *encoded;
      outcome = Outcome::Encoded;
    } else if (encoded.problem() == ReportProblem::FrequencyOutOfRange) {
      outcome = Outcome::RangeError;
    }
  } catch (const std::out_of_range&) {
    outcome = Outcome::BadGenerator;
  } catch (const std::exception& e) {
    otherError = e.what();
  }

  const bool validGen = gen == 1 || gen == 2;
  const bool fitsReport = milliHz && *milliHz >= 0 && *milliHz <= std::int64_t{MaxMilliHz};
  if (!validGen) {
    if (outcome != Outcome::BadGenerator) {
      return call() + " did not refuse the generator number with std::out_of_range";
    }
  } else if (!fitsReport) {
    if (outcome != Outcome::RangeError) {
      return call() + " did not refuse the frequency as out of range" +
             (otherError.empty() ? "" : " but: " + otherError);
    }
  } else if (outcome != Outcome::Encoded) {
    return call() + " refused a frequency whose millihertz value " + std::to_string(*milliHz) +
           " fits the report" + (otherError.empty() ? "" : ": " + otherError);
  }
  if (outcome != Outcome::Encoded) {
    const std::string changed = firstDifference(HidOutReport, before);
    return changed.empty() ? Verdict{} : call() + " raised but changed the report: " + changed;
  }

  if (!tuningWord) {
    return call() + " encoded a frequency that has no truncated tuning word";
  }
  const auto expectedMilliHz = static_cast<std::uint32_t>(*milliHz);
  if (returned != expectedMilliHz) {
    return call() + " returned " + std::to_string(returned) + " instead of " +
           std::to_string(expectedMilliHz);
  }
  TReportBuffer expected = before;
  const auto block =
      expectedBlock(active, ctrlWord, expectedMilliHz, static_cast<std::uint32_t>(*tuningWord));
  const std::size_t blockStart = FirstBlockOffset + BlockStride * static_cast<std::size_t>(gen - 1);
  std::copy(block.begin(), block.end(), expected.begin() + static_cast<std::ptrdiff_t>(blockStart));
  const std::string wrong = firstDifference(HidOutReport, expected);
  return wrong.empty() ? Verdict{} : call() + " wrote a wrong report: " + wrong;
}

}  // namespace

Verdict checkFrequencyEncoding(std::span<const std::uint8_t> input) {
  InputReader reader(input);
  const std::uint8_t flags = reader.byte();
  const std::uint16_t ctrlWord = reader.word();
  const double freqHz = reader.doubleBits();
  const auto filler = reader.rest();
  TReportBuffer HidOutReport{};
  for (std::size_t i = 0; i < HidOutReport.size(); ++i) {
    HidOutReport[i] = i < filler.size() ? filler[i] : FillerByte;
  }

  const auto milliHz = x87MilliHz(freqHz);
  const auto tuningWordTrunc = x87TuningWordTrunc(freqHz);
  for (const Verdict& verdict :
       {checkConversion("FreqToMilliHz", FreqToMilliHz, milliHz, freqHz),
        checkConversion("FreqToTuningWord", FreqToTuningWord, x87TuningWord(freqHz), freqHz),
        checkConversion("FreqToTuningWordTrunc", FreqToTuningWordTrunc, tuningWordTrunc, freqHz)}) {
    if (!verdict.empty()) {
      return verdict;
    }
  }
  if (FreqToMilliHzUnwrapped(freqHz) != milliHz) {
    return "FreqToMilliHzUnwrapped of " + show(freqHz) + " differs from the reference integer";
  }
  return checkEncodeGenBlock(HidOutReport, static_cast<std::uint8_t>(flags & GenNumberMask),
                             (flags & ActiveBoxBit) != 0, ctrlWord, freqHz, milliHz,
                             tuningWordTrunc);
}

}  // namespace fuzz

#include "scpi/Executor.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <utility>

#include "protocol/DdsWords.h"
#include "protocol/GeneratorReading.h"
#include "protocol/Waveform.h"
#include "scpi/FrequencyValue.h"
#include "scpi/IdentityField.h"
#include "scpi/NumericValue.h"

namespace scpi {

namespace {

using Kind = Parameter::Kind;

constexpr double MaxFrequencyHz = static_cast<double>(MaxMilliHz) / MilliHzPerHz;
constexpr int MilliHzDecimals = 3;
// The synthesized frequency is a multiple of 25 MHz / 2^28, about 0.093 Hz: six decimals show
// every step apart.
constexpr int SynthesizedDecimals = 6;

// A waveform's SCPI mnemonic: its short form, which FUNCtion? answers, and its long form.
struct WaveformMnemonic {
  std::string_view shortName;
  std::string_view longName;
};
constexpr WaveformMnemonic mnemonicOf(Waveform waveform) {
  switch (waveform) {
    case Waveform::Sine:
      return {"SIN", "SINUSOID"};
    case Waveform::Triangle:
      return {"TRI", "TRIANGLE"};
    case Waveform::Square:
      return {"SQU", "SQUARE"};
  }
  return {"UNKN", "UNKNOWN"};
}

std::string decimalText(double value, int decimals) {
  char text[64];
  // As printf's "%.*f" writes it (the standard defines this to_chars so), without the format
  // string's interpretation and the locale's look-up, a quarter of a query's time; printf only
  // for what outgrows the buffer, which it cuts.
  const auto [end, error] =
      std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
  if (error == std::errc{}) {
    return std::string(text, end);
  }
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

Error error(ErrorCode code, std::string detail = {}) {
  return Error{code, std::move(detail)};
}

// The error that ends a line, as any Result of this layer takes it.
base::Failure<Error> refuse(ErrorCode code, std::string detail = {}) {
  return base::fail(error(code, std::move(detail)));
}

bool isOneOf(const std::string& word, std::string_view shortForm, std::string_view longForm) {
  return word == shortForm || word == longForm;
}

std::uint8_t eventBitFor(ErrorCode code) {
  const int number = static_cast<int>(code);
  if (number <= -100 && number > -200) {
    return EsrCommandError;
  }
  if (number <= -200 && number > -300) {
    return EsrExecutionError;
  }
  if (number <= -300 && number > -400) {
    return EsrDeviceDependentError;
  }
  if (number <= -400 && number > -500) {
    return EsrQueryError;
  }
  return 0;
}

// A set command's one parameter: -109 without one, -108 with more.
base::Result<const Parameter*, Error> oneParameter(const ProgramUnit& unit) {
  if (unit.parameters.empty()) {
    return refuse(ErrorCode::MissingParameter);
  }
  if (unit.parameters.size() > 1) {
    return refuse(ErrorCode::ParameterNotAllowed, "one parameter only");
  }
  return &unit.parameters.front();
}

base::Result<void, Error> noParameters(const ProgramUnit& unit) {
  if (!unit.parameters.empty()) {
    return refuse(ErrorCode::ParameterNotAllowed);
  }
  return {};
}

base::Result<void, Error> noSuffix(const Parameter& parameter) {
  if (!parameter.suffix.empty()) {
    return refuse(ErrorCode::InvalidSuffix, parameter.suffix);
  }
  return {};
}

// MINimum, MAXimum or DEFault; nothing for any other word.
std::optional<double> frequencyLimit(const std::string& word, int generator) {
  if (isOneOf(word, "MIN", "MINIMUM")) {
    return 0.0;
  }
  if (isOneOf(word, "MAX", "MAXIMUM")) {
    return MaxFrequencyHz;
  }
  if (isOneOf(word, "DEF", "DEFAULT")) {
    return panelStartupSettings(generator).frequencyHz;
  }
  return std::nullopt;
}

base::Result<double, Error> frequencyValue(const Parameter& parameter, int generator) {
  switch (parameter.kind) {
    case Kind::String:
      return refuse(ErrorCode::DataTypeError, "a frequency is a number");
    case Kind::Character:
      if (const auto limit = frequencyLimit(parameter.text, generator)) {
        return *limit;
      }
      return refuse(ErrorCode::IllegalParameterValue, parameter.text);
    case Kind::Numeric:
      break;
  }
  return frequencyNumber(parameter);
}

base::Result<bool, Error> booleanValue(const Parameter& parameter) {
  switch (parameter.kind) {
    case Kind::String:
      return refuse(ErrorCode::DataTypeError, "ON, OFF, 1 or 0");
    case Kind::Character:
      if (parameter.text == "ON") {
        return true;
      }
      if (parameter.text == "OFF") {
        return false;
      }
      return refuse(ErrorCode::IllegalParameterValue, parameter.text);
    case Kind::Numeric:
      break;
  }
  if (auto suffix = noSuffix(parameter); !suffix) {
    return base::fail(suffix.problem());
  }
  const auto number = finiteNumber(parameter, "a finite number");
  if (!number) {
    return base::fail(number.problem());
  }
  // SCPI's boolean: a number rounded to an integer, and anything but 0 is on. Rounded as a
  // double, so no number is too large to round.
  return std::round(*number) != 0.0;
}

base::Result<std::uint16_t, Error> waveformValue(const Parameter& parameter) {
  if (parameter.kind != Kind::Character) {
    return refuse(ErrorCode::DataTypeError, "SINusoid, TRIangle or SQUare");
  }
  for (const auto& row : WaveformWords) {
    const WaveformMnemonic mnemonic = mnemonicOf(row.waveform);
    if (isOneOf(parameter.text, mnemonic.shortName, mnemonic.longName)) {
      return row.ctrlWord;
    }
  }
  return refuse(ErrorCode::IllegalParameterValue, parameter.text);
}

std::string_view waveformResponse(std::uint16_t ctrlWord) {
  if (const auto waveform = waveformOf(ctrlWord)) {
    return mnemonicOf(*waveform).shortName;
  }
  // A control word the panel never sends: the generator was set by something else.
  return "UNKN";
}

base::Failure<Error> faultError(Instrument& instrument, Instrument::Fault fault) {
  return refuse(ErrorCode::DeviceSpecificError, instrument.faultDetail(fault));
}

}  // namespace

std::string_view faultText(Instrument::Fault fault) {
  switch (fault) {
    case Instrument::Fault::NotBound:
      return "no generator bound";
    case Instrument::Fault::Unplugged:
      return "the generator was unplugged";
    case Instrument::Fault::NoReport:
      return "no report from the generator";
    case Instrument::Fault::WriteFailed:
      return "the report could not be written";
  }
  return "generator fault";
}

std::string Instrument::faultDetail(Fault fault) {
  return std::string(faultText(fault));
}

Executor::Executor(Instrument& instrument, Identity identity, Log log)
    : instrument_(instrument), identity_(std::move(identity)), log_(std::move(log)) {}

void Executor::queue(Error error) {
  eventStatus_ |= eventBitFor(error.code);
  errors_.push(std::move(error));
}

void Executor::lineDropped() {
  queue(error(ErrorCode::TooMuchData, "line longer than the input bound, dropped"));
}

std::uint8_t Executor::statusByte() const {
  std::uint8_t status = 0;
  if (errors_.size() > 0) {
    status |= StbErrorAvailable;
  }
  if ((eventStatus_ & eventStatusEnable_) != 0) {
    status |= StbEventStatusSummary;
  }
  return status;
}

std::optional<std::string> Executor::executeLine(std::string_view line) {
  if (line.find_first_not_of(" \t\r") == std::string_view::npos) {
    return std::nullopt;  // an empty line asks nothing
  }
  std::optional<std::string> response;
  std::vector<Mnemonic> path;
  for (const std::string_view text : splitUnits(line)) {
    const auto parsed = parseUnit(text);
    if (!parsed) {
      queue(parsed.problem());
      break;
    }
    const ProgramUnit& unit = *parsed;
    const auto resolved = resolveHeader(unit, path);
    if (!resolved) {
      queue(resolved.problem());
      break;
    }
    const ResolvedCommand& command = *resolved;
    if (!unit.common) {
      path.assign(command.fullHeader.begin(), command.fullHeader.end() - 1);
    }
    const Outcome outcome = run(command, unit);
    if (!outcome) {
      queue(outcome.problem());
      break;
    }
    if (const auto& answer = *outcome) {
      response = response ? *response + ";" + *answer : *answer;
    }
  }
  return response;
}

Executor::Outcome Executor::run(const ResolvedCommand& resolved, const ProgramUnit& unit) {
  switch (resolved.command) {
    case Command::Frequency:
      return runFrequency(resolved.generator, unit);
    case Command::SynthesizedFrequency:
      if (auto none = noParameters(unit); !none) {
        return base::fail(none.problem());
      }
      return runSynthesized(resolved.generator);
    case Command::Function:
      return runFunction(resolved.generator, unit);
    case Command::Output:
      return runOutput(resolved.generator, unit);
    case Command::ErrorNext:
      if (auto none = noParameters(unit); !none) {
        return base::fail(none.problem());
      }
      return std::optional(errors_.pop().response());
    case Command::ErrorCount:
      if (auto none = noParameters(unit); !none) {
        return base::fail(none.problem());
      }
      return std::optional(std::to_string(errors_.size()));
    case Command::Version:
      if (auto none = noParameters(unit); !none) {
        return base::fail(none.problem());
      }
      return std::optional(std::string(ScpiVersion));
    case Command::ScopeIdentify:
    case Command::BasicWave:
    case Command::ChannelOutput:
      return runScope(resolved, unit);
    default:
      return runCommon(resolved.command, unit);
  }
}

Executor::Outcome Executor::runCommon(Command command, const ProgramUnit& unit) {
  const bool setsEnable = command == Command::EventStatusEnable && !unit.query;
  if (!setsEnable) {
    if (auto none = noParameters(unit); !none) {
      return base::fail(none.problem());
    }
  }
  switch (command) {
    case Command::Identify:
      return std::optional(identity_.maker + "," + identity_.model + "," +
                           identityField(instrument_.serialNumber()).value_or(identity_.serial) +
                           "," + identity_.version);
    case Command::Reset: {
      BothGenerators startup;
      for (int gen = 1; gen <= GenCount; ++gen) {
        startup[gen] = panelStartupSettings(gen);
      }
      return sendReport(outputReport(startup));
    }
    case Command::ClearStatus:
      errors_.clear();
      eventStatus_ = 0;
      return std::optional<std::string>{};
    case Command::EventStatus: {
      const std::uint8_t status = eventStatus_;
      eventStatus_ = 0;  // reading the register clears it
      return std::optional(std::to_string(status));
    }
    case Command::EventStatusEnable: {
      if (unit.query) {
        return std::optional(std::to_string(eventStatusEnable_));
      }
      const auto parameter = oneParameter(unit);
      if (!parameter) {
        return base::fail(parameter.problem());
      }
      const Parameter& mask = **parameter;
      if (mask.kind != Kind::Numeric) {
        return refuse(ErrorCode::DataTypeError, "a register mask is a number");
      }
      if (auto suffix = noSuffix(mask); !suffix) {
        return base::fail(suffix.problem());
      }
      constexpr std::string_view maskRange = "0 to 255";
      const auto number = finiteNumber(mask, maskRange);
      if (!number) {
        return base::fail(number.problem());
      }
      const double value = std::round(*number);
      if (value < 0 || value > 255) {
        return refuse(ErrorCode::DataOutOfRange, std::string(maskRange));
      }
      eventStatusEnable_ = static_cast<std::uint8_t>(value);
      return std::optional<std::string>{};
    }
    case Command::StatusByte:
      return std::optional(std::to_string(statusByte()));
    case Command::OperationComplete:
      // Every command is done when its line's next unit runs: operation complete at once.
      if (unit.query) {
        return std::optional<std::string>("1");
      }
      eventStatus_ |= EsrOperationComplete;
      return std::optional<std::string>{};
    case Command::Wait:
      return std::optional<std::string>{};
    case Command::SelfTest:
      // 0 passes: a generator is bound and tells its state.
      return std::optional<std::string>(instrument_.bound() && instrument_.state().ok() ? "0"
                                                                                        : "1");
    default:
      return refuse(ErrorCode::UndefinedHeader);
  }
}

Executor::Outcome Executor::runFrequency(int generator, const ProgramUnit& unit) {
  if (unit.query) {
    if (unit.parameters.size() > 1) {
      return refuse(ErrorCode::ParameterNotAllowed);
    }
    if (unit.parameters.size() == 1) {
      const Parameter& which = unit.parameters.front();
      if (which.kind != Kind::Character) {
        return refuse(ErrorCode::DataTypeError, "MIN, MAX or DEF");
      }
      const auto limit = frequencyLimit(which.text, generator);
      if (!limit) {
        return refuse(ErrorCode::IllegalParameterValue, which.text);
      }
      return std::optional(decimalText(*limit, MilliHzDecimals));
    }
    const auto state = instrument_.state();
    if (!state) {
      return faultError(instrument_, state.problem());
    }
    const GeneratorReading reading = readGenerator(*state, generator);
    return std::optional(decimalText(reading.frequencyHz, MilliHzDecimals));
  }
  const auto parameter = oneParameter(unit);
  if (!parameter) {
    return base::fail(parameter.problem());
  }
  const auto hz = frequencyValue(**parameter, generator);
  if (!hz) {
    return base::fail(hz.problem());
  }
  return change(generator, std::nullopt, std::nullopt, *hz);
}

Executor::Outcome Executor::runSynthesized(int generator) {
  const auto state = instrument_.state();
  if (!state) {
    return faultError(instrument_, state.problem());
  }
  const GeneratorReading reading = readGenerator(*state, generator);
  return std::optional(decimalText(reading.synthesizedHz, SynthesizedDecimals));
}

Executor::Outcome Executor::runFunction(int generator, const ProgramUnit& unit) {
  if (unit.query) {
    if (auto none = noParameters(unit); !none) {
      return base::fail(none.problem());
    }
    const auto state = instrument_.state();
    if (!state) {
      return faultError(instrument_, state.problem());
    }
    return std::optional(std::string(waveformResponse(readGenerator(*state, generator).ctrlWord)));
  }
  const auto parameter = oneParameter(unit);
  if (!parameter) {
    return base::fail(parameter.problem());
  }
  const auto ctrlWord = waveformValue(**parameter);
  if (!ctrlWord) {
    return base::fail(ctrlWord.problem());
  }
  return change(generator, std::nullopt, *ctrlWord, std::nullopt);
}

Executor::Outcome Executor::runOutput(int generator, const ProgramUnit& unit) {
  if (unit.query) {
    if (auto none = noParameters(unit); !none) {
      return base::fail(none.problem());
    }
    const auto state = instrument_.state();
    if (!state) {
      return faultError(instrument_, state.problem());
    }
    return std::optional<std::string>(readGenerator(*state, generator).running ? "1" : "0");
  }
  const auto parameter = oneParameter(unit);
  if (!parameter) {
    return base::fail(parameter.problem());
  }
  const auto on = booleanValue(**parameter);
  if (!on) {
    return base::fail(on.problem());
  }
  return change(generator, *on, std::nullopt, std::nullopt);
}

Executor::Outcome Executor::runScope(const ResolvedCommand& resolved, const ProgramUnit& unit) {
  Outcome outcome = refuse(ErrorCode::UndefinedHeader);
  switch (resolved.command) {
    case Command::ScopeIdentify:
      if (auto none = noParameters(unit); !none) {
        outcome = base::fail(none.problem());
      } else {
        outcome = std::optional(std::string(scope::IdentityAnswer));
      }
      break;
    case Command::BasicWave:
      outcome = runBasicWave(resolved.generator, unit);
      break;
    case Command::ChannelOutput:
      outcome = runChannelOutput(resolved.generator, unit);
      break;
    default:
      break;
  }
  if (outcome) {
    return outcome;
  }
  const Error& refused = outcome.problem();
  if (log_) {
    // The detail may carry a client's word: a bounded share of it is enough to tell which.
    constexpr std::size_t LoggedDetail = 80;
    Error shown = refused;
    if (shown.detail.size() > LoggedDetail) {
      shown.detail = shown.detail.substr(0, LoggedDetail) + "...";
    }
    std::string header;
    for (const Mnemonic& node : resolved.fullHeader) {
      header += (header.empty() ? "" : ":") + node.name +
                (node.suffix ? std::to_string(*node.suffix) : std::string());
    }
    log_(header + (unit.query ? "?" : "") + " refused, nothing sent: " + shown.response());
  }
  queue(refused);
  return std::optional<std::string>{};
}

Executor::Outcome Executor::runBasicWave(int generator, const ProgramUnit& unit) {
  if (unit.query) {
    if (auto none = noParameters(unit); !none) {
      return base::fail(none.problem());
    }
    const auto state = instrument_.state();
    if (!state) {
      return faultError(instrument_, state.problem());
    }
    const GeneratorReading reading = readGenerator(*state, generator);
    // The frequency as written while the generator runs what the report made of it; once
    // something else set it (the panel, a SCPI client), as the generator reports it.
    const auto& written = writtenHz_.at(static_cast<std::size_t>(generator - 1));
    const bool asWritten = written && FreqToMilliHz(*written) == reading.milliHz;
    return std::optional(scope::basicWaveAnswer(generator, reading.ctrlWord,
                                                asWritten ? *written : reading.frequencyHz));
  }
  const auto asked = scope::basicWaveChange(unit.parameters);
  if (!asked) {
    return base::fail(asked.problem());
  }
  noteTaken(asked->taken);
  if (!asked->ctrlWord && !asked->frequencyHz) {
    return std::optional<std::string>{};  // nothing of the generator's to change
  }
  const Outcome sent = change(generator, std::nullopt, asked->ctrlWord, asked->frequencyHz);
  if (sent && asked->frequencyHz) {
    writtenHz_.at(static_cast<std::size_t>(generator - 1)) = asked->frequencyHz;
  }
  return sent;
}

Executor::Outcome Executor::runChannelOutput(int generator, const ProgramUnit& unit) {
  if (unit.query) {
    if (auto none = noParameters(unit); !none) {
      return base::fail(none.problem());
    }
    const auto state = instrument_.state();
    if (!state) {
      return faultError(instrument_, state.problem());
    }
    return std::optional(scope::outputAnswer(generator, readGenerator(*state, generator).running));
  }
  const auto asked = scope::outputChange(unit.parameters);
  if (!asked) {
    return base::fail(asked.problem());
  }
  noteTaken(asked->taken);
  if (!asked->running) {
    return std::optional<std::string>{};
  }
  return change(generator, asked->running, std::nullopt, std::nullopt);
}

void Executor::noteTaken(const std::vector<scope::FixedSetting>& taken) {
  for (const scope::FixedSetting setting : taken) {
    bool& noted = fixedNoted_.at(static_cast<std::size_t>(setting));
    if (!noted && log_) {
      log_(std::string(scope::fixedSettingNote(setting)));
    }
    noted = true;
  }
}

Executor::Outcome Executor::change(int generator, std::optional<bool> running,
                                   std::optional<std::uint16_t> ctrlWord,
                                   std::optional<double> frequencyHz) {
  const auto state = instrument_.state();
  if (!state) {
    return faultError(instrument_, state.problem());
  }
  // What the change leaves out stays as the generator reports it; a report is at hand here.
  const auto merged =
      mergeChange(*state, SettingsChange{generator, running, ctrlWord, frequencyHz}, false);
  return sendReport(outputReport(*merged));
}

Executor::Outcome Executor::sendReport(const TReportBuffer& report) {
  if (const auto sent = instrument_.send(report); !sent) {
    return faultError(instrument_, sent.problem());
  }
  return std::optional<std::string>{};
}

}  // namespace scpi

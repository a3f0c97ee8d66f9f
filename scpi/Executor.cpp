/*
 * Runs lines of SCPI text against one instrument and gathers their answers. runLine splits a line
 * into units, and runUnits resolves each header against the path left by the unit before, runs it
 * through run and joins the answers with ';'. An error goes through queue, which also sets its
 * event status bit, and ends the line, except that runScope lets the line go on. A line that must
 * wait comes back as a HeldLine for resumeLine. Fixed settings reach the generator as one report
 * built from its current state; sweep and list settings stay in steps_ until INITiate hands them
 * to the sequencer.
 */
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
#include "scpi/StepValues.h"

namespace scpi {

namespace {

using Kind = Parameter::Kind;

// The cast comes before the division, so a limit that is no whole number of hertz keeps its
// fraction.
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
// The words are in capitals because isOneOf compares them exactly. The return after the switch
// answers for a value outside the enumerators, so the function gives a word in every case.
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

// Fixed notation with the given number of decimals: 1000.0 with 3 gives "1000.000". Trailing zeros
// stay, so an answer's width after the point does not depend on the value.
std::string decimalText(double value, int decimals) {
  char text[64];
  // As printf's "%.*f" writes it (the standard defines this to_chars so), without the format
  // string's interpretation and the locale's look-up, a quarter of a query's time; printf only
  // for what outgrows the buffer, which it cuts.
  const auto [end, error] =
      std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
  // to_chars writes no terminating null, so the string is built from the end it returns. An error
  // here means that the digits did not fit into the 64 characters.
  if (error == std::errc{}) {
    return std::string(text, end);
  }
  // snprintf ends its text with a null even when it cuts it, at 63 characters here, so the buffer
  // can be returned as a C string.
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

// Just the two forms match, in exactly this spelling: with "SIN" and "SINUSOID", the word "SINU"
// is refused. Callers pass both forms in capitals, so the word has to be in capitals too.
bool isOneOf(const std::string& word, std::string_view shortForm, std::string_view longForm) {
  return word == shortForm || word == longForm;
}

// Sorts an error by its hundred into the event status register's bit: -113 is a command error,
// -350 a device-dependent one. The upper bound of each class belongs to it and the lower does not,
// so -200 is an execution error. A number outside the four classes, such as the 0 of "No error",
// sets no bit. This relies on ErrorCode's enumerators having the SCPI numbers as their values.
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
  // Points into the unit's own parameters, so the pointer holds only as long as the unit does;
  // callers use it while they run that unit.
  return &unit.parameters.front();
}

// Called ahead of a command's effect, so a query with a stray parameter is refused before it reads
// or clears anything.
base::Result<void, Error> noParameters(const ProgramUnit& unit) {
  if (!unit.parameters.empty()) {
    return refuse(ErrorCode::ParameterNotAllowed);
  }
  return {};
}

// For plain numbers, where a unit has no meaning: a boolean or a register mask written as "1 HZ"
// is refused, not read as 1.
base::Result<void, Error> noSuffix(const Parameter& parameter) {
  if (!parameter.suffix.empty()) {
    return refuse(ErrorCode::InvalidSuffix, parameter.suffix);
  }
  return {};
}

// MINimum, MAXimum or DEFault; nothing for any other word.
std::optional<double> frequencyLimit(const std::string& word, int generator) {
  // The minimum is 0 Hz for either generator. DEFault is the one limit that depends on the
  // generator, as it is the frequency of that generator's startup settings.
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

// A string is refused even when it holds digits, and a word must be one of the limits. Both of
// those cases return inside the switch, so only a number gets to frequencyNumber.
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

// Takes ON, OFF or a number without a unit. std::round takes halves away from zero, so 0.4 is off,
// while 0.5 and -0.5 become 1 and -1 and are on.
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

// Goes through WaveformWords, the table that pairs waveforms with control words, so a name is
// accepted only if there is a word to send for it. "SQU" and "SQUARE" both give the control word
// of the Square row.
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

// The way back from waveformValue: a control word becomes the short name, whichever form set it.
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

// The views point at string literals and so stay valid for the whole run of the program. The text
// after the switch covers a value outside the enumerators.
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

// The sequencer and the memory may be null and the log may be empty. Without a sequencer nothing
// counts as running and INITiate is refused; without a memory *SAV and *RCL are refused; without a
// log the scope commands work but write no notes. Each use of the three has to keep its check.
Executor::Executor(Instrument& instrument, Identity identity, Log log, Sequencer* sequencer,
                   SettingsMemory* memory)
    : instrument_(instrument),
      identity_(std::move(identity)),
      log_(std::move(log)),
      sequencer_(sequencer),
      memory_(memory) {}

// The event bit is taken from the code before the error is moved away. It is set even when the
// queue is full and the error itself is lost to the overflow entry, so *ESR? still tells which
// class of error occurred.
void Executor::queue(Error error) {
  eventStatus_ |= eventBitFor(error.code);
  errors_.push(std::move(error));
}

void Executor::lineDropped() {
  queue(error(ErrorCode::TooMuchData, "line longer than the input bound, dropped"));
}

// Worked out afresh at each call from the queue and the event registers, so there is no stored
// copy to keep in step. An event shows in the summary bit only if its bit is also set in the
// enable mask. Being const, this cannot take note of ended runs; *STB? calls noteRunsEnded first.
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

// Runs a line to its end within one call, for callers that cannot keep a HeldLine and come back to
// it.
std::optional<std::string> Executor::executeLine(std::string_view line) {
  LineRun ran = runLine(line);
  // A *OPC? that waits for the generator's report alone waits here, for the bounded time; one
  // that waits for a sweep cannot.
  while (ran.held && !operationsPending()) {
    // A loop, since the resumed rest may hold another change and another *OPC? that waits in turn.
    // The break stops it when the wait has ended and the echo is still pending; otherwise the same
    // unit would be held again at once.
    instrument_.awaitEcho();
    if (instrument_.lastWriteEcho() == Instrument::Echo::Pending) {
      break;
    }
    ran = resumeLine(std::move(*ran.held));
  }
  // A line still held here is given up. Its waiting unit and those after it are not run, but the
  // answers gathered before them are returned, so a client that asked "FREQ?;*OPC?" during a sweep
  // still gets its frequency.
  if (ran.held) {
    queue(error(ErrorCode::DeviceSpecificError,
                "a sweep or list runs: *OPC? and *WAI wait for it on the raw socket only"));
    return std::move(ran.held->response);
  }
  return std::move(ran.response);
}

// Failures of runs that ended since the last line are queued first, so they stand ahead of this
// line's own errors. A new line starts with an empty path and no response, whatever the line
// before it left.
LineRun Executor::runLine(std::string_view line) {
  noteRunsEnded();
  if (line.find_first_not_of(" \t\r") == std::string_view::npos) {
    return {};  // an empty line asks nothing
  }
  return runUnits(splitUnits(line), {}, std::nullopt);
}

// The views point into held.units, which stays in place until this function returns; only the path
// and the response are moved out. With these two the rest of the line goes on as if it had not
// been interrupted.
LineRun Executor::resumeLine(HeldLine held) {
  noteRunsEnded();
  const std::vector<std::string_view> units(held.units.begin(), held.units.end());
  return runUnits(units, std::move(held.path), std::move(held.response));
}

// Tells of sweeps and lists on either generator, not of a written report whose echo is still due;
// callers that care about the echo ask the instrument as well.
bool Executor::operationsPending() const {
  if (sequencer_ == nullptr) {
    return false;
  }
  for (int gen = 1; gen <= GenCount; ++gen) {
    if (sequencer_->running(gen)) {
      return true;
    }
  }
  return false;
}

// Brings the status up to date with runs that ended between commands, as nothing here is called
// when a run ends. It is therefore called before a line, before a resumed line and before *ESR?
// and *STB? answer. The armed flag is dropped as the bit is set, so one *OPC sets the bit once.
void Executor::noteRunsEnded() {
  if (sequencer_ != nullptr) {
    for (std::string& failure : sequencer_->takeFailures()) {
      queue(error(ErrorCode::DeviceSpecificError, std::move(failure)));
    }
  }
  if (operationCompleteArmed_ && !operationsPending()) {
    operationCompleteArmed_ = false;
    eventStatus_ |= EsrOperationComplete;
  }
}

// The loop behind both runLine and resumeLine. The first error is queued and ends the line,
// leaving later units unrun; the answers before it are still returned. A caller gets either a
// finished response or a held rest, which carries the response so far.
LineRun Executor::runUnits(const std::vector<std::string_view>& units, std::vector<Mnemonic> path,
                           std::optional<std::string> response) {
  for (std::size_t at = 0; at < units.size(); ++at) {
    const auto parsed = parseUnit(units[at]);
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
    // *WAI and *OPC? both wait for running sweeps and lists, and *OPC? also for the echo of the
    // last write. The form without a question mark, *OPC, does not wait: runCommon arms a flag for
    // it instead.
    const bool asksComplete = command.command == Command::OperationComplete && unit.query;
    const bool waits = (asksComplete || command.command == Command::Wait) &&
                       (operationsPending() ||
                        (asksComplete && instrument_.lastWriteEcho() == Instrument::Echo::Pending));
    if (waits) {
      // The rest starts with the waiting unit itself, so it is tested again on resuming: of "FREQ
      // 1000;*OPC?;FREQ?" the units "*OPC?" and "FREQ?" are held. They are copied into strings
      // because the views point into the caller's line, which may be gone by then.
      HeldLine held{
          std::vector<std::string>(units.begin() + static_cast<std::ptrdiff_t>(at), units.end()),
          std::move(path), std::move(response)};
      return LineRun{std::nullopt, std::move(held)};
    }
    // Common commands leave the path alone, so in "SOUR2:FREQ:CW 1;*WAI;FUNC SQU" the last unit
    // still reaches SOURce2. The last node is left off, which needs a resolved header of at least
    // one node.
    if (!unit.common) {
      path.assign(command.fullHeader.begin(), command.fullHeader.end() - 1);
    }
    const Outcome outcome = run(command, unit);
    if (!outcome) {
      queue(outcome.problem());
      break;
    }
    // A set command succeeds without an answer and adds nothing, not even a separator. Whether
    // there is a response is kept apart from its text, so an empty answer, such as that of an
    // empty list, still counts as one. "FREQ?;OUTP?" may give "1000.000;1".
    if (const auto& answer = *outcome) {
      if (response) {
        *response += ';';
        *response += *answer;
      } else {
        response = *answer;
      }
    }
  }
  return LineRun{std::move(response), std::nullopt};
}

// Picks the handler for a resolved command. Queries whose answer needs nothing from the unit have
// their parameters refused here; the other handlers look at the unit themselves. The default takes
// the IEEE 488.2 commands, so a new command without a case of its own ends in runCommon and is
// refused there.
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
      // Asking removes the entry, so a client empties the queue by repeating the query until it
      // gets 0,"No error".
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
    case Command::FrequencyMode:
    case Command::SweepStart:
    case Command::SweepStop:
    case Command::SweepPoints:
    case Command::SweepSpacing:
    case Command::SweepDwell:
    case Command::SweepDirection:
    case Command::SweepCount:
    case Command::SweepLateness:
    case Command::ListFrequency:
    case Command::ListDwell:
    case Command::Initiate:
    case Command::Abort:
      return runStepSetting(resolved, unit);
    default:
      return runCommon(resolved.command, unit);
  }
}

// *SAV and *RCL leave first because they take a number. Of the rest only *ESE as a set command may
// have a parameter; the check for the others stands ahead of the switch, so none of them acts
// before it is refused.
Executor::Outcome Executor::runCommon(Command command, const ProgramUnit& unit) {
  if (command == Command::Save || command == Command::Recall) {
    return runMemory(command, unit);
  }
  const bool setsEnable = command == Command::EventStatusEnable && !unit.query;
  if (!setsEnable) {
    if (auto none = noParameters(unit); !none) {
      return base::fail(none.problem());
    }
  }
  switch (command) {
    case Command::Identify:
      // Four fields split by commas. The third is the device's own serial number when
      // identityField gives one, and the configured serial otherwise.
      return std::optional(identity_.maker + "," + identity_.model + "," +
                           identityField(instrument_.serialNumber()).value_or(identity_.serial) +
                           "," + identity_.version);
    case Command::Reset: {
      // IEEE 488.2's *RST: the device's settings to their defaults, runs ended.
      for (int gen = 1; gen <= GenCount; ++gen) {
        // Runs end before the startup report goes out, so that a sweep does not step on over the
        // defaults. The error queue, the event register and its mask are left as they are;
        // clearing the first two is the task of *CLS.
        abortRun(gen);
      }
      steps_ = {};
      BothGenerators startup;
      for (int gen = 1; gen <= GenCount; ++gen) {
        startup[gen] = panelStartupSettings(gen);
      }
      return sendReport(outputReport(startup));
    }
    case Command::ClearStatus:
      // Empties the queue and the event register together. The enable mask stays, so a client need
      // not send *ESE again.
      errors_.clear();
      eventStatus_ = 0;
      return std::optional<std::string>{};
    case Command::EventStatus: {
      // A run may have ended since the line began; its failure or completion has to be in the
      // register before the register is read and cleared.
      noteRunsEnded();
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
      // Rounded before the range test, so 255.4 is taken as 255 and 255.5 is refused as 256. The
      // test must precede the cast, since converting a double that does not fit a std::uint8_t is
      // undefined in C++.
      const double value = std::round(*number);
      if (value < 0 || value > 255) {
        return refuse(ErrorCode::DataOutOfRange, std::string(maskRange));
      }
      eventStatusEnable_ = static_cast<std::uint8_t>(value);
      return std::optional<std::string>{};
    }
    case Command::StatusByte:
      noteRunsEnded();
      return std::optional(std::to_string(statusByte()));
    case Command::OperationComplete:
      // A change is done once the generator's own report shows it, or once it is written to a
      // generator that does not report; a sweep or list when its run ends. *OPC? waits for both
      // before it is run (runUnits), and says so when the report never came.
      if (unit.query) {
        if (instrument_.lastWriteEcho() == Instrument::Echo::Missing) {
          return refuse(ErrorCode::DeviceSpecificError,
                        "the generator's report did not show the last change");
        }
        return std::optional<std::string>("1");
      }
      // *OPC returns at once in either case. During a run it arms the flag, and noteRunsEnded sets
      // the bit later; with no run going the bit is set here.
      if (operationsPending()) {
        operationCompleteArmed_ = true;
      } else {
        eventStatus_ |= EsrOperationComplete;
      }
      return std::optional<std::string>{};
    case Command::Wait:
      // Nothing is left to do: runUnits holds the line as long as a run goes on and lets *WAI
      // through afterwards.
      return std::optional<std::string>{};
    case Command::SelfTest:
      // 0 passes: a generator is bound and tells its state.
      return std::optional<std::string>(instrument_.bound() && instrument_.state().ok() ? "0"
                                                                                        : "1");
    default:
      return refuse(ErrorCode::UndefinedHeader);
  }
}

// Sets or answers the fixed frequency. A query with MIN, MAX or DEF is answered from the limits
// without asking for the generator's state, so it works with no generator bound.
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
  // The value has been checked in full by now. A refused one never gets to change, so it does not
  // end a running sweep.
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

// The query translates the control word in the generator's report, so it follows changes made
// elsewhere too. The set form hands change a waveform alone, which leaves a run going.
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

// The answer is 1 or 0 even when the output was set with ON or OFF. Switching gives change no
// frequency, so a sweep goes on with the output off.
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

namespace {

constexpr int DwellDecimals = 6;

// CW and FIXed are one mode, so a client that set CW reads back FIX.
std::string_view modeResponse(FrequencyMode mode) {
  switch (mode) {
    case FrequencyMode::Fixed:
      return "FIX";
    case FrequencyMode::Sweep:
      return "SWE";
    case FrequencyMode::List:
      return "LIST";
  }
  return "FIX";
}

// The values {1000, 2000} with 3 decimals give "1000.000,2000.000", and no values give an empty
// text. Testing the text for emptiness is enough to place the commas, as decimalText writes at
// least one character for a value.
std::string joined(const std::vector<double>& values, int decimals) {
  std::string text;
  for (const double value : values) {
    if (!text.empty()) {
      text += ',';
    }
    text += decimalText(value, decimals);
  }
  return text;
}

// A query's optional MIN, MAX or DEF; nothing for the setting's value.
base::Result<std::optional<double>, Error> queriedLimit(const ProgramUnit& unit,
                                                        const ValueRange& range) {
  // There are three outcomes: an error, success with a limit, and success without one, which tells
  // the caller to answer with its stored value.
  if (unit.parameters.empty()) {
    return std::optional<double>{};
  }
  if (unit.parameters.size() > 1) {
    return refuse(ErrorCode::ParameterNotAllowed);
  }
  const Parameter& which = unit.parameters.front();
  if (which.kind != Kind::Character) {
    return refuse(ErrorCode::DataTypeError, "MIN, MAX or DEF");
  }
  const auto limit = rangeLimit(which.text, range);
  if (!limit) {
    return refuse(ErrorCode::IllegalParameterValue, which.text);
  }
  return std::optional<double>(*limit);
}

// Why a generator's armed run cannot start; nothing when it can.
std::optional<std::string> conflictOf(int generator, const StepSetup& setup) {
  // Checks the settings of the chosen mode only, so an unfinished list does not stop a sweep. It
  // is made for INITiate rather than for each setting command, since a client may pass through
  // combinations that do not fit while it sets one value after another.
  std::string where = "SOURce";
  where += std::to_string(generator);
  // A logarithmic sweep steps by ratios, and no ratio leads from or to 0 Hz. STARt and STOP may
  // still be 0 for a linear sweep, so their range cannot rule it out.
  if (setup.mode == FrequencyMode::Sweep && setup.sweep.spacing == SweepSpacing::Logarithmic &&
      (setup.sweep.startHz <= 0.0 || setup.sweep.stopHz <= 0.0)) {
    return where + ": a logarithmic sweep needs STARt and STOP above 0 Hz";
  }
  if (setup.mode == FrequencyMode::List) {
    const std::size_t points = setup.list.frequenciesHz.size();
    const std::size_t dwells = setup.list.dwellSeconds.size();
    if (points == 0) {
      return where + ": LIST:FREQuency holds no frequency";
    }
    // One dwell serves the whole list, otherwise each frequency needs its own: for 5 frequencies 1
    // or 5 dwells pass, while 0 or 3 are refused.
    if (dwells != 1 && dwells != points) {
      return where + ": LIST:DWELl holds " + std::to_string(dwells) + " dwells for " +
             std::to_string(points) + " frequencies";
    }
  }
  return std::nullopt;
}

}  // namespace

// Does nothing without a sequencer or without a run, so callers may use it for a generator in any
// state.
void Executor::abortRun(int generator) {
  if (sequencer_ != nullptr && sequencer_->running(generator)) {
    sequencer_->abort(generator);
  }
}

// Stores or answers the sweep settings; no report is sent for them. Commands with a form of their
// own return from the first switch. The five numeric ones go on below and share one path: a range
// first, then the query or the new value.
Executor::Outcome Executor::runStepSetting(const ResolvedCommand& resolved,
                                           const ProgramUnit& unit) {
  const int generator = resolved.generator;
  // Generators count from 1 and the array from 0. at() throws for a number outside the array
  // rather than reaching past it.
  StepSetup& setup = steps_.at(static_cast<std::size_t>(generator - 1));
  SweepSetup& sweep = setup.sweep;
  // A fresh SweepSetup supplies the DEF values, so they follow the type's initial values and need
  // no second list here.
  const SweepSetup defaults;
  constexpr double MaxHz = static_cast<double>(MaxMilliHz) / MilliHzPerHz;
  switch (resolved.command) {
    case Command::FrequencyMode:
      return runFrequencyMode(generator, unit);
    case Command::ListFrequency:
    case Command::ListDwell:
      return runList(resolved.command, generator, unit);
    case Command::Initiate:
      return runInitiate(unit);
    case Command::SweepLateness:
      return runLateness(generator, unit);
    case Command::Abort:
      if (auto none = noParameters(unit); !none) {
        return base::fail(none.problem());
      }
      // Ends the runs of both generators, whichever the header named. The mode and the settings
      // stay, so another INITiate can start them again.
      for (int gen = 1; gen <= GenCount; ++gen) {
        abortRun(gen);
      }
      return std::optional<std::string>{};
    case Command::SweepSpacing:
    case Command::SweepDirection: {
      const bool spacing = resolved.command == Command::SweepSpacing;
      if (unit.query) {
        if (auto none = noParameters(unit); !none) {
          return base::fail(none.problem());
        }
        if (spacing) {
          return std::optional<std::string>(sweep.spacing == SweepSpacing::Logarithmic ? "LOG"
                                                                                       : "LIN");
        }
        return std::optional<std::string>(sweep.down ? "DOWN" : "UP");
      }
      const auto parameter = oneParameter(unit);
      if (!parameter) {
        return base::fail(parameter.problem());
      }
      const Parameter& word = **parameter;
      if (word.kind != Kind::Character) {
        return refuse(ErrorCode::DataTypeError, spacing ? "LINear or LOGarithmic" : "UP or DOWN");
      }
      // The flag is tested along with the word, so that SPACing does not accept UP, nor DIRection
      // LIN.
      if (spacing && isOneOf(word.text, "LIN", "LINEAR")) {
        sweep.spacing = SweepSpacing::Linear;
      } else if (spacing && isOneOf(word.text, "LOG", "LOGARITHMIC")) {
        sweep.spacing = SweepSpacing::Logarithmic;
      } else if (!spacing && word.text == "UP") {
        sweep.down = false;
      } else if (!spacing && word.text == "DOWN") {
        sweep.down = true;
      } else {
        return refuse(ErrorCode::IllegalParameterValue, word.text);
      }
      return std::optional<std::string>{};
    }
    default:
      break;
  }
  // The numeric settings: a value, or its range's MIN, MAX or DEF, set or asked.
  struct Numeric {
    // The setting's MIN, MAX and DEF as doubles, also for counts, so that one type serves every
    // numeric setting.
    ValueRange range;
    int decimals;  // -1: a whole number
  };
  Numeric numeric{};
  switch (resolved.command) {
    case Command::SweepStart:
      numeric = {{0.0, MaxHz, defaults.startHz}, MilliHzDecimals};
      break;
    case Command::SweepStop:
      numeric = {{0.0, MaxHz, defaults.stopHz}, MilliHzDecimals};
      break;
    case Command::SweepPoints:
      numeric = {{double(MinSweepPoints), double(MaxSweepPoints), double(defaults.points)}, -1};
      break;
    case Command::SweepCount:
      numeric = {{1.0, double(MaxSweepCount), double(defaults.count)}, -1};
      break;
    case Command::SweepDwell:
      numeric = {{MinDwellSeconds, MaxDwellSeconds, defaults.dwellSeconds}, DwellDecimals};
      break;
    default:
      return refuse(ErrorCode::UndefinedHeader);
  }
  if (unit.query) {
    const auto limit = queriedLimit(unit, numeric.range);
    if (!limit) {
      return base::fail(limit.problem());
    }
    double value = 0.0;
    switch (resolved.command) {
      case Command::SweepStart:
        value = sweep.startHz;
        break;
      case Command::SweepStop:
        value = sweep.stopHz;
        break;
      case Command::SweepPoints:
        value = static_cast<double>(sweep.points);
        break;
      case Command::SweepCount:
        value = static_cast<double>(sweep.count);
        break;
      default:
        value = sweep.dwellSeconds;
        break;
    }
    // A limit that was asked for goes before the stored value: "SWE:POIN? MAX" answers
    // MaxSweepPoints and leaves sweep.points as it is.
    value = limit->value_or(value);
    return std::optional(numeric.decimals < 0 ? std::to_string(static_cast<std::size_t>(value))
                                              : decimalText(value, numeric.decimals));
  }
  const auto parameter = oneParameter(unit);
  if (!parameter) {
    return base::fail(parameter.problem());
  }
  // Each value is converted and checked before it is assigned, so a refused command leaves the old
  // setting in place. The default case handles the two whole numbers, points and count.
  switch (resolved.command) {
    case Command::SweepStart:
    case Command::SweepStop: {
      const auto hz = stepFrequencyValue(**parameter, numeric.range.def);
      if (!hz) {
        return base::fail(hz.problem());
      }
      (resolved.command == Command::SweepStart ? sweep.startHz : sweep.stopHz) = *hz;
      break;
    }
    case Command::SweepDwell: {
      const auto seconds = dwellValue(**parameter, numeric.range.def);
      if (!seconds) {
        return base::fail(seconds.problem());
      }
      sweep.dwellSeconds = *seconds;
      break;
    }
    default: {
      const auto whole = wholeValue(**parameter, numeric.range);
      if (!whole) {
        return base::fail(whole.problem());
      }
      (resolved.command == Command::SweepPoints ? sweep.points : sweep.count) = *whole;
      break;
    }
  }
  return std::optional<std::string>{};
}

// The number is checked before the memory is looked for, so a bad parameter gives the same error
// on an instrument without memories.
Executor::Outcome Executor::runMemory(Command command, const ProgramUnit& unit) {
  const auto parameter = oneParameter(unit);
  if (!parameter) {
    return base::fail(parameter.problem());
  }
  // A memory is a number, never a name: no client's text reaches a file's name.
  const auto n = wholeValue(**parameter, {0.0, double(MemoryCount - 1), 0.0});
  if (!n) {
    return base::fail(n.problem());
  }
  const int memory = static_cast<int>(*n);
  if (memory_ == nullptr) {
    return refuse(ErrorCode::DeviceSpecificError, "this instrument keeps no memories");
  }
  if (command == Command::Save) {
    const auto state = instrument_.state();
    if (!state) {
      return faultError(instrument_, state.problem());
    }
    SavedSettings saved;
    // Both generators are checked before save is called, so a refusal here leaves the memory's
    // earlier contents alone. The settings come from the generator's report, and so include what
    // was set by other means than SCPI.
    for (int gen = 1; gen <= GenCount; ++gen) {
      saved.generators[gen] = settingsFromReport(*state, gen);
      if (!waveformOf(saved.generators[gen].ctrlWord)) {
        std::string detail = "SOURce";
        detail += std::to_string(gen);
        detail += " runs a waveform no SCPI name gives: not saved";
        return refuse(ErrorCode::DeviceSpecificError, std::move(detail));
      }
    }
    saved.steps = steps_;
    if (const auto kept = memory_->save(memory, saved); !kept) {
      return refuse(ErrorCode::DeviceSpecificError, kept.problem());
    }
    return std::optional<std::string>{};
  }
  // Looked up before anything is stopped or replaced: *RCL of an empty memory leaves runs and
  // settings untouched.
  const auto saved = memory_->recall(memory);
  if (!saved) {
    std::string detail = "memory ";
    detail += std::to_string(memory);
    detail += " is empty";
    return refuse(ErrorCode::DataOutOfRange, std::move(detail));
  }
  // Runs end first, so that no further step overwrites the recalled settings. The recalled mode
  // may be SWEep or LIST, but this only arms the generator; a run needs INITiate.
  for (int gen = 1; gen <= GenCount; ++gen) {
    abortRun(gen);
  }
  steps_ = saved->steps;
  return sendReport(outputReport(saved->generators));
}

// SWEep and LIST only arm the generator for the next INITiate and leave a run that is going alone.
// CW and FIXed are the words that end one.
Executor::Outcome Executor::runFrequencyMode(int generator, const ProgramUnit& unit) {
  StepSetup& setup = steps_.at(static_cast<std::size_t>(generator - 1));
  if (unit.query) {
    if (auto none = noParameters(unit); !none) {
      return base::fail(none.problem());
    }
    return std::optional(std::string(modeResponse(setup.mode)));
  }
  const auto parameter = oneParameter(unit);
  if (!parameter) {
    return base::fail(parameter.problem());
  }
  const Parameter& word = **parameter;
  if (word.kind != Kind::Character) {
    return refuse(ErrorCode::DataTypeError, "CW, FIXed, SWEep or LIST");
  }
  if (word.text == "CW" || isOneOf(word.text, "FIX", "FIXED")) {
    abortRun(generator);  // back to the fixed frequency: the run ends where it is
    setup.mode = FrequencyMode::Fixed;
  } else if (isOneOf(word.text, "SWE", "SWEEP")) {
    setup.mode = FrequencyMode::Sweep;
  } else if (word.text == "LIST") {
    setup.mode = FrequencyMode::List;
  } else {
    return refuse(ErrorCode::IllegalParameterValue, word.text);
  }
  return std::optional<std::string>{};
}

// Answers or replaces one of a generator's two lists. The new list is complete before it is moved
// in, so one bad entry among the parameters leaves the old list whole.
Executor::Outcome Executor::runList(Command command, int generator, const ProgramUnit& unit) {
  ListSetup& list = steps_.at(static_cast<std::size_t>(generator - 1)).list;
  const bool frequencies = command == Command::ListFrequency;
  if (unit.query) {
    if (auto none = noParameters(unit); !none) {
      return base::fail(none.problem());
    }
    return std::optional(frequencies ? joined(list.frequenciesHz, MilliHzDecimals)
                                     : joined(list.dwellSeconds, DwellDecimals));
  }
  // The lengths of the two lists are not compared here. They come from separate commands, so one
  // must change before the other, and conflictOf compares them at INITiate.
  auto values = frequencies ? listFrequencies(unit.parameters) : listDwells(unit.parameters);
  if (!values) {
    return base::fail(values.problem());
  }
  (frequencies ? list.frequenciesHz : list.dwellSeconds) = std::move(*values);
  return std::optional<std::string>{};
}

Executor::Outcome Executor::runInitiate(const ProgramUnit& unit) {
  if (auto none = noParameters(unit); !none) {
    return base::fail(none.problem());
  }
  if (sequencer_ == nullptr) {
    return refuse(ErrorCode::DeviceSpecificError, "this instrument runs no sweeps");
  }
  // Every armed generator is checked before any starts: a refused INITiate starts nothing.
  bool armed = false;
  for (int gen = 1; gen <= GenCount; ++gen) {
    const StepSetup& setup = steps_.at(static_cast<std::size_t>(gen - 1));
    if (setup.mode == FrequencyMode::Fixed) {
      continue;
    }
    armed = true;
    // One running generator refuses the command for both: with SOURce1 running and SOURce2 armed
    // but idle, SOURce2 is not started either.
    if (sequencer_->running(gen)) {
      return refuse(ErrorCode::InitIgnored,
                    std::string("SOURce") + std::to_string(gen) + " runs already");
    }
    if (const auto conflict = conflictOf(gen, setup)) {
      return refuse(ErrorCode::SettingsConflict, *conflict);
    }
  }
  // With both generators in the fixed mode there is nothing to start. The client gets an error
  // instead of a silent success.
  if (!armed) {
    return refuse(ErrorCode::SettingsConflict, "no generator in SWEep or LIST mode");
  }
  for (int gen = 1; gen <= GenCount; ++gen) {
    const StepSetup& setup = steps_.at(static_cast<std::size_t>(gen - 1));
    if (setup.mode == FrequencyMode::Fixed) {
      continue;
    }
    if (const auto started = sequencer_->start(gen, setup); !started) {
      return refuse(ErrorCode::DeviceSpecificError, started.problem());
    }
  }
  return std::optional<std::string>{};
}

// Three fields: the number of steps, then the median and the largest lateness in seconds, as in
// "200,0.000012,0.000350". Without a sequencer the fields come from a default StepLateness, so the
// query still has an answer.
Executor::Outcome Executor::runLateness(int generator, const ProgramUnit& unit) {
  if (auto none = noParameters(unit); !none) {
    return base::fail(none.problem());
  }
  const StepLateness late =
      sequencer_ != nullptr ? sequencer_->lateness(generator) : StepLateness{};
  std::string answer = std::to_string(late.steps);
  answer += ',';
  answer += decimalText(late.medianSeconds, DwellDecimals);
  answer += ',';
  answer += decimalText(late.maxSeconds, DwellDecimals);
  return std::optional(std::move(answer));
}

// Unlike the other handlers, this queues a refusal itself and reports success without an answer,
// so the units after it still run. A refused query therefore adds nothing to the response, and the
// error can be read with SYSTem:ERRor?.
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
    // A copy is shortened for the log, to 80 characters and "..."; the queue below gets the error
    // with its full detail.
    Error shown = refused;
    if (shown.detail.size() > LoggedDetail) {
      shown.detail = shown.detail.substr(0, LoggedDetail) + "...";
    }
    // Puts the header together again from its resolved nodes, with ':' between them and each
    // suffix behind its name, so a node "C" with suffix 1 shows as "C1".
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
    // Compared in whole millihertz, the reading's own unit: after 1000.0004 Hz was written, a
    // report of 1000000 mHz still matches, and the answer is 1000.0004 as the client sent it.
    // Without the comparison, a later change from the panel would be hidden by the old number.
    const bool asWritten = written && FreqToMilliHz(*written) == reading.milliHz;
    return std::optional(scope::basicWaveAnswer(generator, reading.ctrlWord,
                                                asWritten ? *written : reading.frequencyHz));
  }
  const auto asked = scope::basicWaveChange(unit.parameters);
  if (!asked) {
    return base::fail(asked.problem());
  }
  noteTaken(asked->taken);
  // A command made up of settings the generator does not have is accepted without sending a
  // report, and so without ending a run.
  if (!asked->ctrlWord && !asked->frequencyHz) {
    return std::optional<std::string>{};  // nothing of the generator's to change
  }
  const Outcome sent = change(generator, std::nullopt, asked->ctrlWord, asked->frequencyHz);
  // Remembered only once the report was sent. After a failed write the earlier number stays, and
  // the query checks it against the generator's report anyway.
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
  // As with the basic wave, parameters that do not switch the output are noted and accepted, and
  // nothing is sent.
  if (!asked->running) {
    return std::optional<std::string>{};
  }
  return change(generator, asked->running, std::nullopt, std::nullopt);
}

// Logs each fixed setting the first time it is taken and stays quiet after that, so a client that
// repeats its settings does not fill the log. The flags are indexed by the enumerator's value, so
// the array needs a place for every FixedSetting.
void Executor::noteTaken(const std::vector<scope::FixedSetting>& taken) {
  for (const scope::FixedSetting setting : taken) {
    bool& noted = fixedNoted_.at(static_cast<std::size_t>(setting));
    if (!noted && log_) {
      log_(std::string(scope::fixedSettingNote(setting)));
    }
    noted = true;
  }
}

// The common path for a new output state, waveform or frequency, where nullopt means unchanged.
// One report carries both generators, so the change is merged into the current state; sending just
// the new value would overwrite the other generator's settings.
Executor::Outcome Executor::change(int generator, std::optional<bool> running,
                                   std::optional<std::uint16_t> ctrlWord,
                                   std::optional<double> frequencyHz) {
  if (frequencyHz) {
    abortRun(generator);  // a new frequency ends the generator's run, as on its front panel
  }
  // Read after the run was told to end, so the merge starts from the state that the abort leaves
  // and not from one taken before it.
  const auto state = instrument_.state();
  if (!state) {
    return faultError(instrument_, state.problem());
  }
  // What the change leaves out stays as the generator reports it; a report is at hand here.
  const auto merged =
      mergeChange(*state, SettingsChange{generator, running, ctrlWord, frequencyHz}, false);
  return sendReport(outputReport(*merged));
}

// Success means that the report was written, not that the generator has shown it. That is told by
// the instrument's echo, which *OPC? looks at.
Executor::Outcome Executor::sendReport(const TReportBuffer& report) {
  if (const auto sent = instrument_.send(report); !sent) {
    return faultError(instrument_, sent.problem());
  }
  return std::optional<std::string>{};
}

}  // namespace scpi

#include "cli/CommandLine.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <variant>

#include "cli/FrequencyText.h"
#include "cli/WaveformNames.h"
#include "options/OptionParser.h"
#include "response/ResponseSequence.h"

namespace {

// --- The commands -------------------------------------------------------------------------------

struct CommandSpec {
  std::string_view name;
  CommandKind kind;
  std::string_view summary;      // a line in the program's help
  std::string_view description;  // the command's help, between its synopsis and its options
};

constexpr std::array<CommandSpec, 6> Commands{{
    {"list", CommandKind::List,
     "the HID devices with the generator's IDs, and whether each can be opened",
     "Lists every HID device with the generator's vendor and product IDs: its node, product\n"
     "string, whether the string carries the generator's product word and whether the device\n"
     "can be opened (and why not).\n"},
    {"get", CommandKind::Get, "both generators' state as the generator reports it",
     "Waits for the generator's next report and shows both generators as it reports them: on or\n"
     "off, waveform, frequency, the truncated DDS tuning word and the frequency it synthesizes\n"
     "(tuning word x 25 MHz / 2^28).\n"},
    {"set", CommandKind::Set, "change one generator's on/off, waveform or frequency",
     "Changes only what is given. A report carries both generators, so everything else comes\n"
     "from the generator's latest report; when none arrives within the time-out, set refuses.\n"},
    {"watch", CommandKind::Watch, "print every report, plug and unplug until interrupted",
     "Prints every report of the generator as one line with a timestamp, and a line for each\n"
     "plug and unplug of a generator, until interrupted (Ctrl-C).\n"},
    {"sweep", CommandKind::Sweep, "step one generator's frequency on a steady schedule",
     "Sends one report per step on a steady schedule (step k at k x dwell from the start, so\n"
     "late steps do not push the later ones) and prints each step's time and frequency as it\n"
     "goes. Stops on Ctrl-C or when the generator is unplugged. Afterwards the generator stays\n"
     "at the last step sent, unless --restore sends back the state from before the sweep.\n"},
    {"response", CommandKind::Response,
     "measure a device's gain and phase: a stepped sine, captured by the sound card",
     "Steps one generator's sine through the frequencies as sweep does, and at each step captures\n"
     "the sound card's input: the generator's output wired straight to one input (the reference),\n"
     "the device under test's output to the other. Prints each step's frequency (the one the DDS\n"
     "synthesizes), both levels in dBFS, the gain and phase of the device against the reference\n"
     "and the frequency measured in the capture. A capture that lost frames or caught a change is\n"
     "measured again. Stops on Ctrl-C or an unplug, keeping and writing the steps measured.\n"
     "With --impedance the generator feeds a device through a resistor of --series-ohms: the\n"
     "reference input at the generator's side of it, the other across the device; each step\n"
     "then gives the device's impedance, Z = R x Vd / (Vref - Vd), or \"open\" or \"short\".\n"
     "With --replot it measures nothing and prints and draws a saved CSV or .frd again.\n"},
}};

// Sets of commands, one bit each; Program is the program without a command.
using CommandSet = unsigned;
constexpr CommandSet commandBit(CommandKind kind) {
  return 1U << static_cast<unsigned>(kind);
}
constexpr CommandSet List = commandBit(CommandKind::List);
constexpr CommandSet Get = commandBit(CommandKind::Get);
constexpr CommandSet Set = commandBit(CommandKind::Set);
constexpr CommandSet Watch = commandBit(CommandKind::Watch);
constexpr CommandSet Sweep = commandBit(CommandKind::Sweep);
constexpr CommandSet Response = commandBit(CommandKind::Response);
constexpr CommandSet Program = 1U << 6;
// response --replot: the options that go with drawing a saved file again, which needs none of
// the measurement's.
constexpr CommandSet Replot = 1U << 7;
constexpr CommandSet EveryCommand = List | Get | Set | Watch | Sweep | Response;
constexpr CommandSet None = 0;

constexpr std::string_view ProgramSynopsis =
    "Usage: tivolanctl [--help] [--version] COMMAND [OPTIONS]\n";
constexpr std::string_view ProgramDescription =
    "Drives the Tivolan two-channel DDS generator from scripts.\n";
constexpr std::string_view ProgramEpilogue =
    "`tivolanctl COMMAND --help` shows a command's options.\n"
    "Exit status: 0 done, 1 no generator, no access, no report or unplugged, 2 usage error.\n";

// A whole number in [low, high]; the text is all digits.
std::optional<std::uint64_t> parseWhole(std::string_view text, std::uint64_t low,
                                        std::uint64_t high) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < low ||
      value > high) {
    return std::nullopt;
  }
  return value;
}

// Milliseconds with an optional fraction, above 0, at most a day.
std::optional<std::chrono::nanoseconds> parseMilliseconds(std::string_view text) {
  constexpr double MaxMilliseconds = 86'400'000.0;
  double value = 0.0;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
      !std::isfinite(value) || value <= 0.0 || value > MaxMilliseconds) {
    return std::nullopt;
  }
  return std::chrono::nanoseconds(static_cast<std::int64_t>(std::llround(value * 1e6)));
}

// More periods than this would take longer than a capture may at any frequency worth measuring.
constexpr std::uint64_t MaxMinCycles = 100'000;

class Parser;
// Takes an option's value (empty for a flag) into the invocation.
using TakeOption = options::Taken (Parser::*)(std::string_view option, std::string_view value);

// An option, declared once: the parser, its checks and every help text are made from this.
struct OptionSpec : options::Option {
  CommandSet commands;  // the commands that take it
  CommandSet required;  // the commands that need it (or one of its group)
  // Options of one group exclude each other ("--on" or "--off").
  std::string_view group;
  // The commands that need at least one of the options marked so.
  CommandSet oneOfNeeded;
  TakeOption take;
};

class Parser {
 public:
  explicit Parser(const std::vector<std::string_view>& args) : args_(args) {}

  ParsedCommandLine run();

  options::Taken takeHelp(std::string_view, std::string_view) {
    help_ = true;
    return {};
  }
  options::Taken takeVersion(std::string_view, std::string_view) {
    version_ = true;
    return {};
  }
  options::Taken takeJson(std::string_view, std::string_view) {
    invocation_.json = true;
    return {};
  }
  options::Taken takeDevice(std::string_view option, std::string_view path);
  options::Taken takeSerial(std::string_view option, std::string_view serial);
  options::Taken takeTimeout(std::string_view option, std::string_view text);
  options::Taken takeOtherDefaults(std::string_view, std::string_view) {
    invocation_.otherDefaults = true;
    return {};
  }
  options::Taken takeGen(std::string_view option, std::string_view text);
  options::Taken takeOn(std::string_view, std::string_view) {
    invocation_.change.running = true;
    return {};
  }
  options::Taken takeOff(std::string_view, std::string_view) {
    invocation_.change.running = false;
    return {};
  }
  options::Taken takeWave(std::string_view option, std::string_view text);
  options::Taken takeFreq(std::string_view option, std::string_view text) {
    return takeFrequency(option, text, invocation_.change.frequencyHz);
  }
  options::Taken takeFrom(std::string_view option, std::string_view text) {
    return takeFrequency(option, text, from_);
  }
  options::Taken takeTo(std::string_view option, std::string_view text) {
    return takeFrequency(option, text, to_);
  }
  options::Taken takeStep(std::string_view option, std::string_view text) {
    return takeFrequency(option, text, invocation_.sweep.range.stepHz);
  }
  options::Taken takeSteps(std::string_view option, std::string_view text);
  options::Taken takeLog(std::string_view, std::string_view) {
    invocation_.response.range.logarithmic = true;
    invocation_.sweep.range.logarithmic = true;
    return {};
  }
  options::Taken takeDwell(std::string_view option, std::string_view text);
  options::Taken takeRepeat(std::string_view option, std::string_view text);
  options::Taken takeRestore(std::string_view, std::string_view) {
    invocation_.response.restore = true;
    invocation_.sweep.restore = true;
    return {};
  }
  options::Taken takeDistortion(std::string_view, std::string_view) {
    invocation_.response.distortion = true;
    return {};
  }
  options::Taken takeImpedance(std::string_view, std::string_view) {
    impedance_ = true;
    return {};
  }
  options::Taken takeSeriesOhms(std::string_view option, std::string_view text);
  options::Taken takeZma(std::string_view option, std::string_view text);
  options::Taken takeSettle(std::string_view option, std::string_view text);
  options::Taken takeRate(std::string_view option, std::string_view text);
  options::Taken takeReference(std::string_view option, std::string_view text);
  options::Taken takeInput(std::string_view option, std::string_view text);
  options::Taken takeListInputs(std::string_view, std::string_view) {
    invocation_.response.listInputs = true;
    return {};
  }
  options::Taken takeCsv(std::string_view option, std::string_view text);
  options::Taken takeFrd(std::string_view option, std::string_view text);
  options::Taken takeAverage(std::string_view option, std::string_view text);
  options::Taken takeMinCycles(std::string_view option, std::string_view text);
  options::Taken takePhase(std::string_view option, std::string_view text);
  options::Taken takeCalibration(std::string_view option, std::string_view text);
  options::Taken takeDelay(std::string_view, std::string_view) {
    invocation_.response.delay = true;
    return {};
  }
  options::Taken takeReplot(std::string_view option, std::string_view text);
  options::Taken takePlot(std::string_view option, std::string_view text);

 private:
  options::Taken takeWord(std::string_view word);
  options::Taken takeFrequency(std::string_view option, std::string_view text,
                               std::optional<double>& into);
  base::Result<std::uint64_t, options::Problem> takeCount(std::string_view option,
                                                          std::string_view text, std::uint64_t low);
  options::Taken checkOptionsFor(CommandKind kind);
  options::Taken finish();

  const std::vector<std::string_view>& args_;
  ParsedCommandLine result_;
  std::optional<CommandKind> kind_;
  Invocation invocation_;
  bool help_ = false;
  bool version_ = false;
  std::set<std::string_view> given_;  // names from the table
  std::optional<double> from_;
  std::optional<double> to_;
  bool impedance_ = false;
};

// clang-format off
const std::array<OptionSpec, 41> Options{{
  // name              value    help
  //   commands                  required  group    one of needed  take
  {"--gen",            "N",     "the generator, 1 or 2",
     Set | Sweep | Response,     Set | Sweep | Response, {}, None, &Parser::takeGen},
  {"--on",             {},      "switch it on",
     Set,                        None,     "on-off",  Set,   &Parser::takeOn},
  {"--off",            {},      "switch it off",
     Set,                        None,     "on-off",  Set,   &Parser::takeOff},
  {"--wave",           "NAME",  "sine, triangle or square",
     Set,                        None,     {},        Set,   &Parser::takeWave},
  {"--freq",           "HZ",    "0 to 4294967.295 Hz, '.' as decimal point; 1e3 and 1k also read",
     Set,                        None,     {},        Set,   &Parser::takeFreq},
  {"--from",           "HZ",    "the first step's frequency",
     Sweep | Response,           Sweep | Response, {}, None, &Parser::takeFrom},
  {"--to",             "HZ",    "the last step's frequency",
     Sweep | Response,           Sweep | Response, {}, None, &Parser::takeTo},
  {"--steps",          "N",     "N steps, the first at --from and the last at --to",
     Sweep | Response,           Sweep | Response, "steps", None, &Parser::takeSteps},
  {"--step",           "HZ",    "a report every HZ from --from, and the last at --to",
     Sweep,                      Sweep,    "steps",   None,  &Parser::takeStep},
  {"--log",            {},      "equal ratios instead of equal differences (with --steps)",
     Sweep | Response,           None,     {},        None,  &Parser::takeLog},
  {"--dwell",          "MS",    "time between two steps, in milliseconds",
     Sweep,                      Sweep,    {},        None,  &Parser::takeDwell},
  {"--repeat",         "N",     "run the sweep N times (default 1)",
     Sweep,                      None,     {},        None,  &Parser::takeRepeat},
  {"--settle",         "MS",    "wait this long after each change before capturing (default 100)",
     Response,                   None,     {},        None,  &Parser::takeSettle},
  {"--average",        "N",     "combine N captures (1 to 64) into each step's gain and phase, as\n"
                                "complex values, and give their spread (default 1)",
     Response,                   None,     {},        None,  &Parser::takeAverage},
  {"--min-cycles",     "C",     "make each capture hold at least C whole periods (1 to 100000):\n"
                                "longer captures at low frequencies",
     Response,                   None,     {},        None,  &Parser::takeMinCycles},
  {"--input",          "NAME",  "the capture input: ALSA's PCM on Linux, a WASAPI endpoint's name or\n"
                                "id on Windows (default \"default\": the system's default input)",
     Response,                   None,     {},        None,  &Parser::takeInput},
  {"--list-inputs",    {},      "list the capture inputs --input takes, and end (with --json only)",
     Response,                   None,     {},        None,  &Parser::takeListInputs},
  {"--rate",           "HZ",    "the capture's sample rate (default 48000; on Windows the audio\n"
                                "engine converts from the endpoint's own rate when they differ)",
     Response,                   None,     {},        None,  &Parser::takeRate},
  {"--reference",      "SIDE",  "the input wired to the generator: left (default), right, or none\n"
                                "to measure the left input's level alone",
     Response,                   None,     {},        None,  &Parser::takeReference},
  {"--csv",            "FILE",  "also write the steps as CSV",
     Response,                   None,     {},        None,  &Parser::takeCsv},
  {"--frd",            "FILE",  "also write frequency, dB and degrees as an .frd file",
     Response,                   None,     {},        None,  &Parser::takeFrd},
  {"--plot",           "FILE",  "also draw gain and phase against frequency (.svg or .png)",
     Response | Replot,          None,     {},        None,  &Parser::takePlot},
  {"--distortion",     {},      "also give each step's harmonics 2 to 9, THD and THD+N (table, JSON\n"
                                "and CSV)",
     Response,                   None,     {},        None,  &Parser::takeDistortion},
  {"--phase",          "KIND",  "wrapped (default: each step's phase in (-180, 180]) or unwrapped\n"
                                "(continuous from the first step's)",
     Response,                   None,     {},        None,  &Parser::takePhase},
  {"--delay",          {},      "also give each step's group delay (-dphi/domega from the step\n"
                                "before) and, at the end, the delay the phase's slope gives",
     Response,                   None,     {},        None,  &Parser::takeDelay},
  {"--calibrate",      "FILE",  "save this run as a calibration of the measuring chain (run it with\n"
                                "the device under test replaced by a wire)",
     Response,                   None,     "calibration", None, &Parser::takeCalibration},
  {"--calibration",    "FILE",  "take a calibration saved with --calibrate out of each step",
     Response,                   None,     "calibration", None, &Parser::takeCalibration},
  {"--thd-plot",       "FILE",  "also draw THD and harmonics 2 to 9 against frequency (.svg or\n"
                                ".png)",
     Response | Replot,          None,     {},        None,  &Parser::takePlot},
  {"--impedance",      {},      "also give each step's impedance of the device behind the resistor\n"
                                "of --series-ohms: the reference at the generator's side of it, the\n"
                                "other input across the device",
     Response,                   None,     {},        None,  &Parser::takeImpedance},
  {"--series-ohms",    "R",     "the series resistor of --impedance, in ohms (above 0)",
     Response,                   None,     {},        None,  &Parser::takeSeriesOhms},
  {"--zma",            "FILE",  "also write the impedance as a .zma file (frequency, ohms, degrees)",
     Response,                   None,     {},        None,  &Parser::takeZma},
  {"--impedance-plot", "FILE",  "also draw the impedance's magnitude and phase against frequency\n"
                                "(.svg or .png)",
     Response,                   None,     {},        None,  &Parser::takePlot},
  {"--replot",         "FILE",  "measure nothing: read a CSV or .frd this command wrote, print its\n"
                                "steps and draw them with --plot and --thd-plot",
     Response | Replot,          None,     {},        None,  &Parser::takeReplot},
  {"--restore",        {},      "send back the state from before the run when it ends",
     Sweep | Response,           None,     {},        None,  &Parser::takeRestore},
  {"--other-defaults", {},      "without a report, give what is not changed the panel's start-up\n"
                                "settings (on, sine, 1000.0 Hz) instead of refusing",
     Set | Sweep | Response,     None,     {},        None,  &Parser::takeOtherDefaults},
  {"--device",         "PATH",  "use this device (a node as `tivolanctl list` shows it)",
     Get | Set | Watch | Sweep | Response, None, "device", None, &Parser::takeDevice},
  {"--serial",         "SN",    "use only the generator with this USB serial number (as `tivolanctl\n"
                                "list` shows it); list: only the devices with it",
     EveryCommand,               None,     "device",  None,  &Parser::takeSerial},
  {"--timeout",        "MS",    "wait this long for the generator's first report (default 1000)",
     Get | Set | Sweep | Response, None,   {},        None,  &Parser::takeTimeout},
  {"--json",           {},      "machine-readable output: one JSON document (list, get), or one\n"
                                "JSON object a line (watch, sweep, response)",
     EveryCommand | Replot,             None,     {},        None,  &Parser::takeJson},
  {"--help",           {},      "show this help",
     EveryCommand | Program,     None,     {},        None,  &Parser::takeHelp},
  {"--version",        {},      "show the program's version",
     Program,                    None,     {},        None,  &Parser::takeVersion},
}};
// clang-format on

const OptionSpec* findOption(std::string_view name) {
  const auto* found =
      std::find_if(Options.begin(), Options.end(),
                   [name](const OptionSpec& option) { return option.name == name; });
  return found == Options.end() ? nullptr : found;
}

// "--gen N", "--on".
std::string withValue(const OptionSpec& option) {
  std::string text(option.name);
  if (!option.value.empty()) {
    text += ' ';
    text += option.value;
  }
  return text;
}

// The options of a group that go with a command, "--steps N or --step HZ".
std::string groupText(std::string_view group, std::string_view separator, CommandSet command) {
  std::string text;
  for (const OptionSpec& option : Options) {
    if (option.group == group && (option.commands & command) != 0) {
      text += (text.empty() ? "" : std::string(separator)) + withValue(option);
    }
  }
  return text;
}

// --- Help, made from the tables ------------------------------------------------------------------

constexpr std::size_t HelpWidth = 92;

// "[text]": built by appending, as GCC 12 warns (-Wrestrict, falsely) on '"[" + text' at -O3.
std::string enclosed(char open, const std::string& text, char close) {
  std::string word(1, open);
  word.append(text).push_back(close);
  return word;
}

// One synopsis word an option or group shows: "--gen N", "[--freq HZ]", "(--steps N | --step HZ)".
std::vector<std::string> synopsisWords(CommandSet command) {
  std::vector<std::string> words;
  std::set<std::string_view> groupsShown;
  for (const OptionSpec& option : Options) {
    if ((option.commands & command) == 0 || option.name == "--help") {
      continue;
    }
    const bool required = (option.required & command) != 0;
    std::string word;
    if (!option.group.empty()) {
      if (!groupsShown.insert(option.group).second) {
        continue;
      }
      word = groupText(option.group, " | ", command);
      word = required ? enclosed('(', word, ')') : enclosed('[', word, ']');
    } else {
      word = required ? withValue(option) : enclosed('[', withValue(option), ']');
    }
    words.push_back(std::move(word));
  }
  return words;
}

std::string synopsis(const CommandSpec& command) {
  const std::string start = "Usage: tivolanctl " + std::string(command.name);
  std::string text = start;
  std::size_t lineLength = text.size();
  for (const std::string& word : synopsisWords(commandBit(command.kind))) {
    if (lineLength + 1 + word.size() > HelpWidth) {
      text += '\n' + std::string(start.size(), ' ');
      lineLength = start.size();
    }
    text += ' ' + word;
    lineLength += 1 + word.size();
  }
  return text + '\n';
}

// The options a command takes, in the table's order.
std::string optionLines(CommandSet command) {
  std::vector<const options::Option*> taken;
  for (const OptionSpec& option : Options) {
    if ((option.commands & command) != 0) {
      taken.push_back(&option);
    }
  }
  return options::optionLines(taken);
}

std::string helpFor(std::optional<CommandKind> kind) {
  if (!kind) {
    std::string text =
        std::string(ProgramSynopsis) + std::string(ProgramDescription) + "\nCommands:\n";
    for (const CommandSpec& command : Commands) {
      std::string line = "  " + std::string(command.name);
      line.resize(10, ' ');
      text += line + std::string(command.summary) + '\n';
    }
    return text + "\nOptions:\n" + optionLines(Program) + '\n' + std::string(ProgramEpilogue);
  }
  for (const CommandSpec& command : Commands) {
    if (command.kind == *kind) {
      return synopsis(command) + std::string(command.description) +
             optionLines(commandBit(command.kind));
    }
  }
  return {};
}

// --- Parsing -------------------------------------------------------------------------------------

ParsedCommandLine Parser::run() {
  const options::Handlers handlers{
      [](std::string_view name) -> const options::Option* { return findOption(name); },
      [this](const options::Option& option, std::string_view value) {
        given_.insert(option.name);
        return (this->*(static_cast<const OptionSpec&>(option).take))(option.name, value);
      },
      [this](std::string_view word) { return takeWord(word); }};
  options::Taken taken = options::parseArguments(args_, handlers);
  if (taken) {
    taken = finish();
  }
  if (!taken) {
    result_.invocation.reset();
    result_.output.clear();
    result_.error = taken.problem();
  }
  return std::move(result_);
}

options::Taken Parser::takeWord(std::string_view word) {
  if (kind_) {
    return base::fail("unexpected argument \"" + std::string(word) + "\"");
  }
  for (const CommandSpec& command : Commands) {
    if (command.name == word) {
      kind_ = command.kind;
      return {};
    }
  }
  return base::fail("unknown command \"" + std::string(word) +
                    "\" (list, get, set, watch, sweep, response)");
}

options::Taken Parser::takeDevice(std::string_view option, std::string_view path) {
  if (path.empty()) {
    return base::fail(std::string(option) + " needs a path");
  }
  invocation_.devicePath = std::string(path);
  return {};
}

options::Taken Parser::takeSerial(std::string_view option, std::string_view serial) {
  if (serial.empty()) {
    return base::fail(std::string(option) + " needs a serial number");
  }
  invocation_.serialNumber = std::string(serial);
  return {};
}

options::Taken Parser::takeTimeout(std::string_view option, std::string_view text) {
  const auto ms = parseWhole(text, 1, 3'600'000);
  if (!ms) {
    return base::fail(std::string(option) + ": \"" + std::string(text) +
                      "\" is not a time in ms (1 to 3600000)");
  }
  invocation_.reportTimeout = std::chrono::milliseconds(*ms);
  return {};
}

options::Taken Parser::takeGen(std::string_view option, std::string_view text) {
  const auto gen = parseWhole(text, 1, GenCount);
  if (!gen) {
    return base::fail(std::string(option) + ": \"" + std::string(text) +
                      "\" is not a generator (1 or 2)");
  }
  invocation_.change.gen = static_cast<int>(*gen);
  invocation_.sweep.gen = static_cast<int>(*gen);
  invocation_.response.gen = static_cast<int>(*gen);
  return {};
}

options::Taken Parser::takeWave(std::string_view option, std::string_view text) {
  invocation_.change.ctrlWord = waveformWord(text);
  if (!invocation_.change.ctrlWord) {
    return base::fail(std::string(option) + ": \"" + std::string(text) +
                      "\" is not sine, triangle or square");
  }
  return {};
}

options::Taken Parser::takeFrequency(std::string_view option, std::string_view text,
                                     std::optional<double>& into) {
  const ParsedFrequency parsed = parseFrequency(text);
  if (!parsed) {
    return base::fail(std::string(option) + ": " + parsed.problem());
  }
  into = *parsed;
  return {};
}

base::Result<std::uint64_t, options::Problem> Parser::takeCount(std::string_view option,
                                                                std::string_view text,
                                                                std::uint64_t low) {
  const auto count = parseWhole(text, low, MaxSweepSteps);
  if (!count) {
    return base::fail(std::string(option) + ": \"" + std::string(text) +
                      "\" is not a whole number " + std::to_string(low) + " to " +
                      std::to_string(MaxSweepSteps));
  }
  return *count;
}

options::Taken Parser::takeSteps(std::string_view option, std::string_view text) {
  const auto count = takeCount(option, text, 2);
  if (!count) {
    return base::fail(count.problem());
  }
  invocation_.sweep.range.steps = static_cast<std::size_t>(*count);
  invocation_.response.range.steps = static_cast<std::size_t>(*count);
  return {};
}

options::Taken Parser::takeRepeat(std::string_view option, std::string_view text) {
  const auto count = takeCount(option, text, 1);
  if (!count) {
    return base::fail(count.problem());
  }
  invocation_.sweep.repeat = static_cast<std::size_t>(*count);
  return {};
}

options::Taken Parser::takeDwell(std::string_view option, std::string_view text) {
  const auto dwell = parseMilliseconds(text);
  if (!dwell) {
    return base::fail(std::string(option) + ": \"" + std::string(text) +
                      "\" is not a time in ms above 0 (such as 10 or 2.5)");
  }
  invocation_.sweep.dwell = *dwell;
  return {};
}

options::Taken Parser::takeSettle(std::string_view option, std::string_view text) {
  const auto ms = parseWhole(text, 0, 60'000);
  if (!ms) {
    return base::fail(std::string(option) + ": \"" + std::string(text) +
                      "\" is not a time in ms (0 to 60000)");
  }
  invocation_.response.settle = std::chrono::milliseconds(*ms);
  return {};
}

options::Taken Parser::takeRate(std::string_view option, std::string_view text) {
  const auto hz = parseWhole(text, 8000, 768'000);
  if (!hz) {
    return base::fail(std::string(option) + ": \"" + std::string(text) +
                      "\" is not a sample rate (8000 to 768000 Hz)");
  }
  invocation_.response.rateHz = static_cast<unsigned>(*hz);
  return {};
}

options::Taken Parser::takeReference(std::string_view option, std::string_view text) {
  if (text == "left") {
    invocation_.response.reference = ReferenceInput::Left;
  } else if (text == "right") {
    invocation_.response.reference = ReferenceInput::Right;
  } else if (text == "none") {
    invocation_.response.reference = ReferenceInput::None;
  } else {
    return base::fail(std::string(option) + ": \"" + std::string(text) +
                      "\" is not left, right or none");
  }
  return {};
}

options::Taken Parser::takeInput(std::string_view option, std::string_view text) {
  if (text.empty()) {
    return base::fail(std::string(option) + " needs a name");
  }
  invocation_.response.input = std::string(text);
  return {};
}

options::Taken Parser::takeCsv(std::string_view option, std::string_view text) {
  if (text.empty()) {
    return base::fail(std::string(option) + " needs a name");
  }
  invocation_.response.csvPath = std::string(text);
  return {};
}

options::Taken Parser::takeAverage(std::string_view option, std::string_view text) {
  const auto count = parseWhole(text, 1, ResponseSequence::MaxAverage);
  if (!count) {
    return base::fail(std::string(option) + ": \"" + std::string(text) +
                      "\" is not a number of captures (1 to " +
                      std::to_string(ResponseSequence::MaxAverage) + ")");
  }
  invocation_.response.average = static_cast<unsigned>(*count);
  return {};
}

options::Taken Parser::takeMinCycles(std::string_view option, std::string_view text) {
  const auto cycles = parseWhole(text, 1, MaxMinCycles);
  if (!cycles) {
    return base::fail(std::string(option) + ": \"" + std::string(text) +
                      "\" is not a number of periods (1 to " + std::to_string(MaxMinCycles) + ")");
  }
  invocation_.response.minCycles = static_cast<unsigned>(*cycles);
  return {};
}

options::Taken Parser::takePhase(std::string_view option, std::string_view text) {
  if (text != "wrapped" && text != "unwrapped") {
    return base::fail(std::string(option) + ": \"" + std::string(text) +
                      "\" is not wrapped or unwrapped");
  }
  invocation_.response.unwrapPhase = text == "unwrapped";
  return {};
}

options::Taken Parser::takeCalibration(std::string_view option, std::string_view text) {
  if (text.empty()) {
    return base::fail(std::string(option) + " needs a name");
  }
  (option == "--calibrate" ? invocation_.response.calibratePath
                           : invocation_.response.calibrationPath) = std::string(text);
  return {};
}

options::Taken Parser::takeFrd(std::string_view option, std::string_view text) {
  if (text.empty()) {
    return base::fail(std::string(option) + " needs a name");
  }
  invocation_.response.frdPath = std::string(text);
  return {};
}

options::Taken Parser::takeReplot(std::string_view option, std::string_view text) {
  if (text.empty()) {
    return base::fail(std::string(option) + " needs a name");
  }
  invocation_.response.replotPath = std::string(text);
  return {};
}

options::Taken Parser::takePlot(std::string_view option, std::string_view text) {
  if (text.empty()) {
    return base::fail(std::string(option) + " needs a name");
  }
  if (!text.ends_with(".svg") && !text.ends_with(".png")) {
    return base::fail(std::string(option) + ": \"" + std::string(text) +
                      "\" does not end in .svg or .png");
  }
  ResponseRequest& response = invocation_.response;
  (option == "--thd-plot"         ? response.thdPlotPath
   : option == "--impedance-plot" ? response.impedancePlotPath
                                  : response.plotPath) = std::string(text);
  return {};
}

options::Taken Parser::takeSeriesOhms(std::string_view option, std::string_view text) {
  double ohms = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), ohms);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
      !std::isfinite(ohms) || ohms <= 0.0) {
    return base::fail(std::string(option) + ": \"" + std::string(text) +
                      "\" is not a resistance in ohms above 0");
  }
  invocation_.response.seriesOhms = ohms;
  return {};
}

options::Taken Parser::takeZma(std::string_view option, std::string_view text) {
  if (text.empty()) {
    return base::fail(std::string(option) + " needs a name");
  }
  invocation_.response.zmaPath = std::string(text);
  return {};
}

// --impedance and its options go together, and the current it is measured by needs both sides
// of the resistor.
options::Taken checkImpedance(const ResponseRequest& response, bool impedance) {
  if (!impedance) {
    for (const auto& [given, name] :
         {std::pair{response.seriesOhms.has_value(), "--series-ohms"},
          std::pair{response.zmaPath.has_value(), "--zma"},
          std::pair{response.impedancePlotPath.has_value(), "--impedance-plot"}}) {
      if (given) {
        return base::fail(std::string(name) + " goes with --impedance");
      }
    }
    return {};
  }
  if (!response.seriesOhms) {
    return base::fail("--impedance needs --series-ohms R, the series resistor in ohms");
  }
  if (response.reference == ReferenceInput::None) {
    return base::fail(
        "--impedance needs a reference input (left or right) at the generator's side of the "
        "resistor, not --reference none");
  }
  return {};
}

// What the table says of the options given with a command: each one goes with it, no two of a
// group together, every required one (or one of its group) there, and at least one of those
// the command needs one of.
options::Taken Parser::checkOptionsFor(CommandKind kind) {
  const bool replot = kind == CommandKind::Response && given_.contains("--replot");
  const CommandSet command = replot ? Replot : commandBit(kind);
  const std::string commandText = std::string(commandName(kind)) + (replot ? " --replot" : "");
  for (const std::string_view name : given_) {
    const OptionSpec& option = *findOption(name);
    if ((option.commands & command) == 0) {
      return base::fail("option " + std::string(name) + " does not go with " + commandText);
    }
  }
  std::map<std::string_view, std::vector<std::string_view>> givenByGroup;
  for (const OptionSpec& option : Options) {
    if (!option.group.empty() && given_.contains(option.name)) {
      givenByGroup[option.group].push_back(option.name);
    }
  }
  for (const auto& [group, names] : givenByGroup) {
    if (names.size() > 1) {
      return base::fail(std::string(names[0]) + " and " + std::string(names[1]) +
                        " exclude each other: give one of " + groupText(group, " or ", command));
    }
  }
  std::string oneOf;
  bool oneOfGiven = false;
  for (const OptionSpec& option : Options) {
    if ((option.required & command) != 0) {
      const bool given =
          option.group.empty() ? given_.contains(option.name) : givenByGroup.contains(option.group);
      if (!given) {
        // A group of which one option goes with this command is asked for as that option.
        const std::string members = groupText(option.group, " or ", command);
        const bool alone = option.group.empty() || members == withValue(option);
        return base::fail(commandText + " needs " +
                          (alone ? withValue(option) : "one of " + members));
      }
    }
    if ((option.oneOfNeeded & command) != 0) {
      oneOf += (oneOf.empty() ? "" : ", ") + std::string(option.name);
      oneOfGiven = oneOfGiven || given_.contains(option.name);
    }
  }
  if (!oneOf.empty() && !oneOfGiven) {
    return base::fail(commandText + " needs at least one of " + oneOf);
  }
  return {};
}

options::Taken Parser::finish() {
  if (help_) {
    result_.output = helpFor(kind_);
    return {};
  }
  if (version_) {
    result_.output = options::versionText(ProgramName);
    return {};
  }
  if (!kind_) {
    return base::fail("no command given (list, get, set, watch, sweep, response; --help)");
  }
  invocation_.kind = *kind_;
  if (*kind_ == CommandKind::Response && invocation_.response.listInputs) {
    for (const std::string_view& name : given_) {
      if (name != "--list-inputs" && name != "--json") {
        return base::fail("response --list-inputs takes no other option but --json (" +
                          std::string(name) + " given)");
      }
    }
    result_.invocation = invocation_;
    return {};
  }
  if (options::Taken checked = checkOptionsFor(*kind_); !checked) {
    return checked;
  }
  if (*kind_ == CommandKind::Sweep) {
    SweepRequest& sweep = invocation_.sweep;
    sweep.range.fromHz = *from_;
    sweep.range.toHz = *to_;
    const auto frequencies = sweepFrequencies(sweep.range);
    if (!frequencies) {
      return base::fail(frequencies.problem().message);
    }
  }
  if (*kind_ == CommandKind::Response && !invocation_.response.replotPath) {
    ResponseRequest& response = invocation_.response;
    response.range.fromHz = *from_;
    response.range.toHz = *to_;
    const auto frequencies = sweepFrequencies(response.range);
    if (!frequencies) {
      return base::fail(frequencies.problem().message);
    }
    // The capture can only hold what lies below half its sample rate.
    const double nyquist = response.rateHz / 2.0;
    if (std::max(*from_, *to_) >= nyquist || std::min(*from_, *to_) <= 0.0) {
      return base::fail(
          "response: every step must lie above 0 Hz and below half the sample rate (" +
          std::to_string(static_cast<unsigned>(nyquist)) + " Hz at --rate " +
          std::to_string(response.rateHz) + ")");
    }
    if (options::Taken checked = checkImpedance(response, impedance_); !checked) {
      return checked;
    }
  }
  result_.invocation = invocation_;
  return {};
}

}  // namespace

ParsedCommandLine parseCommandLine(const std::vector<std::string_view>& args) {
  return Parser(args).run();
}

std::string_view commandName(CommandKind kind) {
  for (const CommandSpec& command : Commands) {
    if (command.kind == kind) {
      return command.name;
    }
  }
  return "?";
}

#include "cli/CommandLine.h"

#include <array>
#include <charconv>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <variant>

#include "cli/FrequencyText.h"
#include "cli/Version.h"

namespace {

constexpr std::array<std::pair<std::string_view, CommandKind>, 6> Commands{{
    {"list", CommandKind::List},
    {"get", CommandKind::Get},
    {"set", CommandKind::Set},
    {"watch", CommandKind::Watch},
    {"sweep", CommandKind::Sweep},
    {"response", CommandKind::Response},
}};

constexpr std::string_view CommonOptionsHelp =
    "  --device PATH     use this device (a node as `tivolanctl list` shows it)\n"
    "  --json            machine-readable output\n"
    "  --help            show this help\n";

constexpr std::string_view ProgramHelp =
    "Usage: tivolanctl [--help] [--version] COMMAND [OPTIONS]\n"
    "Drives the Tivolan two-channel DDS generator from scripts.\n"
    "\n"
    "Commands:\n"
    "  list    the HID devices with the generator's IDs, and whether each can be opened\n"
    "  get     both generators' state as the generator reports it\n"
    "  set     change one generator's on/off, waveform or frequency\n"
    "  watch   print every report, plug and unplug until interrupted\n"
    "  sweep   step one generator's frequency on a steady schedule\n"
    "  response  measure a device's gain and phase: a stepped sine, captured by the sound card\n"
    "\n"
    "`tivolanctl COMMAND --help` shows a command's options.\n"
    "Exit status: 0 done, 1 no generator, no access, no report or unplugged, 2 usage error.\n";

constexpr std::string_view ListHelp =
    "Usage: tivolanctl list [--json]\n"
    "Lists every HID device with the generator's vendor and product IDs: its node, product\n"
    "string, whether the string carries the generator's product word and whether the device\n"
    "can be opened (and why not).\n";

constexpr std::string_view GetHelp =
    "Usage: tivolanctl get [--device PATH] [--timeout MS] [--json]\n"
    "Waits for the generator's next report and shows both generators as it reports them: on or\n"
    "off, waveform, frequency, the truncated DDS tuning word and the frequency it synthesizes\n"
    "(tuning word x 25 MHz / 2^28).\n"
    "  --timeout MS      wait this long for a report (default 1000)\n";

constexpr std::string_view SetHelp =
    "Usage: tivolanctl set --gen 1|2 [--on|--off] [--wave sine|triangle|square] [--freq HZ]\n"
    "                      [--other-defaults] [--device PATH] [--timeout MS]\n"
    "Changes only what is given. A report carries both generators, so everything else comes\n"
    "from the generator's latest report; when none arrives within the time-out, set refuses.\n"
    "  --gen N           the generator to change, 1 or 2\n"
    "  --on, --off       switch it on or off\n"
    "  --wave NAME       sine, triangle or square\n"
    "  --freq HZ         0 to 4294967.295 Hz, '.' as decimal point; 1e3 and 1k also read\n"
    "  --other-defaults  without a report, give what is not changed the panel's start-up\n"
    "                    settings (on, sine, 1000.0 Hz) instead of refusing\n"
    "  --timeout MS      wait this long for a report (default 1000)\n";

constexpr std::string_view WatchHelp =
    "Usage: tivolanctl watch [--device PATH] [--json]\n"
    "Prints every report of the generator as one line with a timestamp, and a line for each\n"
    "plug and unplug of a generator, until interrupted (Ctrl-C). --json prints one JSON object\n"
    "a line.\n";

constexpr std::string_view SweepHelp =
    "Usage: tivolanctl sweep --gen N --from HZ --to HZ (--steps N | --step HZ) [--log]\n"
    "                        --dwell MS [--repeat N] [--restore] [--other-defaults]\n"
    "                        [--device PATH] [--timeout MS] [--json]\n"
    "Sends one report per step on a steady schedule (step k at k x dwell from the start, so\n"
    "late steps do not push the later ones) and prints each step's time and frequency as it\n"
    "goes. Stops on Ctrl-C or when the generator is unplugged. Afterwards the generator stays\n"
    "at the last step sent, unless --restore sends back the state from before the sweep.\n"
    "  --gen N           the generator to sweep, 1 or 2\n"
    "  --from HZ         the first step's frequency\n"
    "  --to HZ           the last step's frequency\n"
    "  --steps N         N reports, the first at --from and the last at --to\n"
    "  --step HZ         a report every HZ from --from, and the last at --to\n"
    "  --log             equal ratios instead of equal differences (with --steps)\n"
    "  --dwell MS        time between two steps, in milliseconds\n"
    "  --repeat N        run the sweep N times (default 1)\n"
    "  --restore         send back the state from before the sweep when it ends\n"
    "  --other-defaults  without a report, give the other generator the panel's start-up\n"
    "                    settings instead of refusing\n"
    "  --timeout MS      wait this long for the first report (default 1000)\n"
    "  --json            one JSON object a line for each step\n";

constexpr std::string_view ResponseHelp =
    "Usage: tivolanctl response --gen N --from HZ --to HZ --steps N [--log] [--settle MS]\n"
    "                           [--input PCM] [--rate HZ] [--reference left|right|none]\n"
    "                           [--csv FILE] [--plot FILE] [--restore] [--other-defaults]\n"
    "                           [--device PATH] [--timeout MS] [--json]\n"
    "Steps one generator's sine through the frequencies as sweep does, and at each step captures\n"
    "the sound card's input: the generator's output wired straight to one input (the reference),\n"
    "the device under test's output to the other. Prints each step's frequency (the one the DDS\n"
    "synthesizes), both levels in dBFS, the gain and phase of the device against the reference\n"
    "and the frequency measured in the capture. A capture that lost frames or caught a change is\n"
    "measured again. Stops on Ctrl-C or an unplug, keeping and writing the steps measured.\n"
    "  --gen N           the generator to drive, 1 or 2 (the other stays as it reports)\n"
    "  --from HZ         the first step's frequency\n"
    "  --to HZ           the last step's frequency\n"
    "  --steps N         N steps, the first at --from and the last at --to\n"
    "  --log             equal ratios instead of equal differences\n"
    "  --settle MS       wait this long after each change before capturing (default 100)\n"
    "  --input PCM       the ALSA capture device (default \"default\")\n"
    "  --rate HZ         the capture's sample rate (default 48000)\n"
    "  --reference SIDE  the input wired to the generator: left (default), right, or none to\n"
    "                    measure the left input's level alone\n"
    "  --csv FILE        also write the steps as CSV\n"
    "  --plot FILE       also draw gain and phase against frequency (.svg or .png)\n"
    "  --restore         send back the state from before the measurement when it ends\n"
    "  --other-defaults  without a report, give the other generator the panel's start-up\n"
    "                    settings instead of refusing\n"
    "  --timeout MS      wait this long for the first report (default 1000)\n"
    "  --json            one JSON object a line for each step\n";

std::string helpFor(std::optional<CommandKind> kind) {
  if (!kind) {
    return std::string(ProgramHelp);
  }
  std::string_view text;
  switch (*kind) {
    case CommandKind::List:
      return std::string(ListHelp);
    case CommandKind::Get:
      text = GetHelp;
      break;
    case CommandKind::Set:
      text = SetHelp;
      break;
    case CommandKind::Watch:
      text = WatchHelp;
      break;
    case CommandKind::Sweep:
      text = SweepHelp;
      break;
    case CommandKind::Response:
      text = ResponseHelp;
      break;
  }
  return std::string(text) + std::string(CommonOptionsHelp);
}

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

class Parser {
 public:
  explicit Parser(const std::vector<std::string_view>& args) : args_(args) {}

  ParsedCommandLine run();

 private:
  bool fail(std::string text) {
    if (result_.error.empty()) {
      result_.error = std::move(text);
    }
    return false;
  }
  // The option's value: after '=' or the next argument.
  std::optional<std::string_view> valueOf(std::string_view option,
                                          std::optional<std::string_view> attached);
  bool takeOption(std::string_view option, std::optional<std::string_view> attached);
  bool takeFrequency(std::string_view option, std::optional<std::string_view> attached,
                     double& into);
  bool finish();

  const std::vector<std::string_view>& args_;
  std::size_t next_ = 0;
  ParsedCommandLine result_;
  std::optional<CommandKind> kind_;
  Invocation invocation_;
  bool help_ = false;
  bool version_ = false;
  std::map<std::string, bool, std::less<>> seen_;
  std::optional<double> from_;
  std::optional<double> to_;
  bool genGiven_ = false;
};

ParsedCommandLine Parser::run() {
  while (next_ < args_.size() && result_.error.empty()) {
    const std::string_view arg = args_[next_++];
    if (arg.starts_with("--") && arg.size() > 2) {
      const auto equals = arg.find('=');
      const std::string_view option = arg.substr(0, equals);
      std::optional<std::string_view> attached;
      if (equals != std::string_view::npos) {
        attached = arg.substr(equals + 1);
      }
      if (seen_.contains(option) && option != "--help") {
        fail("option " + std::string(option) + " given twice");
        break;
      }
      seen_[std::string(option)] = true;
      takeOption(option, attached);
    } else if (arg.starts_with("-") && arg != "-") {
      fail("unknown option " + std::string(arg) + " (options are long: --help)");
    } else if (!kind_) {
      for (const auto& [name, kind] : Commands) {
        if (name == arg) {
          kind_ = kind;
        }
      }
      if (!kind_) {
        fail("unknown command \"" + std::string(arg) +
             "\" (list, get, set, watch, sweep, response)");
      }
    } else {
      fail("unexpected argument \"" + std::string(arg) + "\"");
    }
  }
  if (result_.error.empty()) {
    finish();
  }
  if (!result_.error.empty()) {
    result_.invocation.reset();
    result_.output.clear();
  }
  return std::move(result_);
}

std::optional<std::string_view> Parser::valueOf(std::string_view option,
                                                std::optional<std::string_view> attached) {
  if (attached) {
    return attached;
  }
  if (next_ >= args_.size()) {
    fail("option " + std::string(option) + " needs a value");
    return std::nullopt;
  }
  return args_[next_++];
}

bool Parser::takeFrequency(std::string_view option, std::optional<std::string_view> attached,
                           double& into) {
  const auto text = valueOf(option, attached);
  if (!text) {
    return false;
  }
  const ParsedFrequency parsed = parseFrequency(*text);
  if (const auto* problem = std::get_if<std::string>(&parsed)) {
    return fail(std::string(option) + ": " + *problem);
  }
  into = std::get<double>(parsed);
  return true;
}

bool Parser::takeOption(std::string_view option, std::optional<std::string_view> attached) {
  const bool flag = option == "--help" || option == "--version" || option == "--json" ||
                    option == "--on" || option == "--off" || option == "--log" ||
                    option == "--restore" || option == "--other-defaults";
  if (flag) {
    if (attached) {
      return fail("option " + std::string(option) + " takes no value");
    }
    if (option == "--help") {
      help_ = true;
    } else if (option == "--version") {
      version_ = true;
    } else if (option == "--json") {
      invocation_.json = true;
    } else if (option == "--on" || option == "--off") {
      if (invocation_.change.running) {
        return fail("--on and --off together");
      }
      invocation_.change.running = option == "--on";
    } else if (option == "--log") {
      invocation_.sweep.range.logarithmic = true;
      invocation_.response.range.logarithmic = true;
    } else if (option == "--restore") {
      invocation_.sweep.restore = true;
      invocation_.response.restore = true;
    } else {
      invocation_.otherDefaults = true;
    }
    return true;
  }
  if (option == "--device") {
    const auto path = valueOf(option, attached);
    if (path && path->empty()) {
      return fail("--device needs a path");
    }
    if (path) {
      invocation_.devicePath = std::string(*path);
    }
    return path.has_value();
  }
  if (option == "--timeout") {
    const auto text = valueOf(option, attached);
    const auto ms = text ? parseWhole(*text, 1, 3'600'000) : std::nullopt;
    if (text && !ms) {
      return fail("--timeout: \"" + std::string(*text) + "\" is not a time in ms (1 to 3600000)");
    }
    if (ms) {
      invocation_.reportTimeout = std::chrono::milliseconds(*ms);
    }
    return ms.has_value();
  }
  if (option == "--gen") {
    const auto text = valueOf(option, attached);
    const auto gen = text ? parseWhole(*text, 1, GenCount) : std::nullopt;
    if (text && !gen) {
      return fail("--gen: \"" + std::string(*text) + "\" is not a generator (1 or 2)");
    }
    if (gen) {
      invocation_.change.gen = static_cast<int>(*gen);
      invocation_.sweep.gen = static_cast<int>(*gen);
      invocation_.response.gen = static_cast<int>(*gen);
      genGiven_ = true;
    }
    return gen.has_value();
  }
  if (option == "--wave") {
    const auto text = valueOf(option, attached);
    const auto word = text ? waveformWord(*text) : std::nullopt;
    if (text && !word) {
      return fail("--wave: \"" + std::string(*text) + "\" is not sine, triangle or square");
    }
    invocation_.change.ctrlWord = word;
    return word.has_value();
  }
  if (option == "--freq") {
    double hz = 0.0;
    if (!takeFrequency(option, attached, hz)) {
      return false;
    }
    invocation_.change.frequencyHz = hz;
    return true;
  }
  if (option == "--from" || option == "--to") {
    double hz = 0.0;
    if (!takeFrequency(option, attached, hz)) {
      return false;
    }
    (option == "--from" ? from_ : to_) = hz;
    return true;
  }
  if (option == "--step") {
    double hz = 0.0;
    if (!takeFrequency(option, attached, hz)) {
      return false;
    }
    invocation_.sweep.range.stepHz = hz;
    return true;
  }
  if (option == "--steps" || option == "--repeat") {
    const auto text = valueOf(option, attached);
    const std::uint64_t low = option == "--steps" ? 2 : 1;
    const auto count = text ? parseWhole(*text, low, MaxSweepSteps) : std::nullopt;
    if (text && !count) {
      return fail(std::string(option) + ": \"" + std::string(*text) + "\" is not a whole number " +
                  std::to_string(low) + " to " + std::to_string(MaxSweepSteps));
    }
    if (count) {
      if (option == "--steps") {
        invocation_.sweep.range.steps = static_cast<std::size_t>(*count);
        invocation_.response.range.steps = static_cast<std::size_t>(*count);
      } else {
        invocation_.sweep.repeat = static_cast<std::size_t>(*count);
      }
    }
    return count.has_value();
  }
  if (option == "--dwell") {
    const auto text = valueOf(option, attached);
    const auto dwell = text ? parseMilliseconds(*text) : std::nullopt;
    if (text && !dwell) {
      return fail("--dwell: \"" + std::string(*text) +
                  "\" is not a time in ms above 0 (such as 10 or 2.5)");
    }
    if (dwell) {
      invocation_.sweep.dwell = *dwell;
    }
    return dwell.has_value();
  }
  if (option == "--settle") {
    const auto text = valueOf(option, attached);
    const auto ms = text ? parseWhole(*text, 0, 60'000) : std::nullopt;
    if (text && !ms) {
      return fail("--settle: \"" + std::string(*text) + "\" is not a time in ms (0 to 60000)");
    }
    if (ms) {
      invocation_.response.settle = std::chrono::milliseconds(*ms);
    }
    return ms.has_value();
  }
  if (option == "--rate") {
    const auto text = valueOf(option, attached);
    const auto hz = text ? parseWhole(*text, 8000, 768'000) : std::nullopt;
    if (text && !hz) {
      return fail("--rate: \"" + std::string(*text) +
                  "\" is not a sample rate (8000 to 768000 Hz)");
    }
    if (hz) {
      invocation_.response.rateHz = static_cast<unsigned>(*hz);
    }
    return hz.has_value();
  }
  if (option == "--reference") {
    const auto text = valueOf(option, attached);
    if (!text) {
      return false;
    }
    if (*text == "left") {
      invocation_.response.reference = ReferenceInput::Left;
    } else if (*text == "right") {
      invocation_.response.reference = ReferenceInput::Right;
    } else if (*text == "none") {
      invocation_.response.reference = ReferenceInput::None;
    } else {
      return fail("--reference: \"" + std::string(*text) + "\" is not left, right or none");
    }
    return true;
  }
  if (option == "--input" || option == "--csv" || option == "--plot") {
    const auto text = valueOf(option, attached);
    if (text && text->empty()) {
      return fail(std::string(option) + " needs a name");
    }
    if (!text) {
      return false;
    }
    if (option == "--input") {
      invocation_.response.input = std::string(*text);
    } else if (option == "--csv") {
      invocation_.response.csvPath = std::string(*text);
    } else {
      if (!text->ends_with(".svg") && !text->ends_with(".png")) {
        return fail("--plot: \"" + std::string(*text) + "\" does not end in .svg or .png");
      }
      invocation_.response.plotPath = std::string(*text);
    }
    return true;
  }
  return fail("unknown option " + std::string(option));
}

bool Parser::finish() {
  if (help_) {
    result_.output = helpFor(kind_);
    return true;
  }
  if (version_) {
    result_.output = std::string(ProgramName) + " " + std::string(TivolanVersion) + "\n";
    return true;
  }
  if (!kind_) {
    return fail("no command given (list, get, set, watch, sweep, response; --help)");
  }
  invocation_.kind = *kind_;
  // Each option belongs to some commands only; one given elsewhere is a mistake worth saying.
  struct Belonging {
    std::string_view option;
    std::vector<CommandKind> commands;
  };
  const std::vector<Belonging> belongings = {
      {"--device",
       {CommandKind::Get, CommandKind::Set, CommandKind::Watch, CommandKind::Sweep,
        CommandKind::Response}},
      {"--timeout",
       {CommandKind::Get, CommandKind::Set, CommandKind::Sweep, CommandKind::Response}},
      {"--other-defaults", {CommandKind::Set, CommandKind::Sweep, CommandKind::Response}},
      {"--gen", {CommandKind::Set, CommandKind::Sweep, CommandKind::Response}},
      {"--on", {CommandKind::Set}},
      {"--off", {CommandKind::Set}},
      {"--wave", {CommandKind::Set}},
      {"--freq", {CommandKind::Set}},
      {"--from", {CommandKind::Sweep, CommandKind::Response}},
      {"--to", {CommandKind::Sweep, CommandKind::Response}},
      {"--steps", {CommandKind::Sweep, CommandKind::Response}},
      {"--step", {CommandKind::Sweep}},
      {"--log", {CommandKind::Sweep, CommandKind::Response}},
      {"--dwell", {CommandKind::Sweep}},
      {"--repeat", {CommandKind::Sweep}},
      {"--restore", {CommandKind::Sweep, CommandKind::Response}},
      {"--settle", {CommandKind::Response}},
      {"--input", {CommandKind::Response}},
      {"--rate", {CommandKind::Response}},
      {"--reference", {CommandKind::Response}},
      {"--csv", {CommandKind::Response}},
      {"--plot", {CommandKind::Response}},
  };
  for (const auto& [option, commands] : belongings) {
    if (seen_.contains(option) &&
        std::find(commands.begin(), commands.end(), *kind_) == commands.end()) {
      return fail("option " + std::string(option) + " does not go with " +
                  std::string(commandName(*kind_)));
    }
  }
  if ((*kind_ == CommandKind::Set || *kind_ == CommandKind::Sweep ||
       *kind_ == CommandKind::Response) &&
      !genGiven_) {
    return fail(std::string(commandName(*kind_)) + " needs --gen 1 or --gen 2");
  }
  if (*kind_ == CommandKind::Set) {
    const SettingsChange& change = invocation_.change;
    if (!change.running && !change.ctrlWord && !change.frequencyHz) {
      return fail("set needs at least one of --on, --off, --wave, --freq");
    }
  }
  if (*kind_ == CommandKind::Sweep) {
    SweepRequest& sweep = invocation_.sweep;
    if (!from_ || !to_) {
      return fail("sweep needs --from and --to");
    }
    if (sweep.range.steps.has_value() == sweep.range.stepHz.has_value()) {
      return fail("sweep needs one of --steps N or --step HZ");
    }
    if (sweep.dwell.count() == 0) {
      return fail("sweep needs --dwell MS");
    }
    sweep.range.fromHz = *from_;
    sweep.range.toHz = *to_;
    const auto frequencies = sweepFrequencies(sweep.range);
    if (const auto* problem = std::get_if<std::string>(&frequencies)) {
      return fail(*problem);
    }
  }
  if (*kind_ == CommandKind::Response) {
    ResponseRequest& response = invocation_.response;
    if (!from_ || !to_) {
      return fail("response needs --from and --to");
    }
    if (!response.range.steps) {
      return fail("response needs --steps N");
    }
    response.range.fromHz = *from_;
    response.range.toHz = *to_;
    const auto frequencies = sweepFrequencies(response.range);
    if (const auto* problem = std::get_if<std::string>(&frequencies)) {
      return fail(*problem);
    }
    // The capture can only hold what lies below half its sample rate.
    const double nyquist = response.rateHz / 2.0;
    if (std::max(*from_, *to_) >= nyquist || std::min(*from_, *to_) <= 0.0) {
      return fail("response: every step must lie above 0 Hz and below half the sample rate (" +
                  std::to_string(static_cast<unsigned>(nyquist)) + " Hz at --rate " +
                  std::to_string(response.rateHz) + ")");
    }
  }
  result_.invocation = invocation_;
  return true;
}

}  // namespace

ParsedCommandLine parseCommandLine(const std::vector<std::string_view>& args) {
  return Parser(args).run();
}

std::string_view commandName(CommandKind kind) {
  for (const auto& [name, k] : Commands) {
    if (k == kind) {
      return name;
    }
  }
  return "?";
}

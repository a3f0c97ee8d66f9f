/*
 * Turns the program's arguments into a ResponseOptions and words the help from the same table.
 * Each table row joins an option's name and help text with a function that checks its value and
 * stores it. The shared argument walker is given two callbacks: one finds the row for a name, the
 * other runs that row's function on the options being built. The first problem a row reports gets
 * the option's name in front and ends up as the result in place of the options.
 */
#include "win32-response/ResponseCommandLine.h"

#include <charconv>
#include <cmath>

#include "win32-response/ResponseLimits.h"

namespace {

using namespace response_limits;
using TakeOption = options::Taken (*)(ResponseOptions& options, std::string_view value);

// Derives from options::Option so that the walker can handle a row as a plain option while the row
// still carries its own function.
struct ResponseOption : options::Option {
  TakeOption take;
};

// A number between low and high, as the C locale writes it; whole: no fraction.
base::Result<double, options::Problem> numberIn(std::string_view text, double low, double high,
                                                bool whole) {
  double value = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end test refuses trailing text such as "20Hz", and an empty text already fails in
  // from_chars. The comparisons are negated because from_chars accepts "nan", for which value <
  // low and value > high would both be false. With whole set, "2.0" passes and "2.5" does not.
  if (error != std::errc() || end != text.data() + text.size() || !(value >= low) ||
      !(value <= high) || (whole && value != std::floor(value))) {
    std::string problem = "\"";
    problem += text;
    problem += "\" is not between ";
    problem += std::to_string(std::llround(low));
    problem += " and ";
    problem += std::to_string(std::llround(high));
    return base::fail(problem);
  }
  return value;
}

template <class Value>
options::Taken takeNumber(std::optional<Value>& into, std::string_view text, double low,
                          double high) {
  // The field's type decides about fractions: an integral one takes whole numbers only, a
  // floating-point one takes either.
  const auto value = numberIn(text, low, high, std::is_integral_v<Value>);
  if (!value) {
    return base::fail(value.problem());
  }
  // Reached only after the range check, so a refused text leaves the field as it was.
  into = static_cast<Value>(*value);
  return {};
}

options::Taken takeText(std::optional<std::string>& into, std::string_view text) {
  // Copies the text, so the options do not depend on the argument list afterwards. A second call
  // replaces the first value.
  into = std::string(text);
  return {};
}

// The table is built on the first call and stays for the life of the program, so pointers to its
// rows remain valid. Its order is also the order of the help. The lambdas capture nothing, which
// lets them convert to TakeOption.
const std::vector<ResponseOption>& optionTable() {
  // clang-format off
  static const std::vector<ResponseOption> table{
    {{"--gen", "N", "the generator to drive, 1 or 2"},
     [](ResponseOptions& o, std::string_view v) { return takeNumber(o.gen, v, 1, 2); }},
    {{"--from", "HZ", "the first step's frequency"},
     [](ResponseOptions& o, std::string_view v) { return takeNumber(o.fromHz, v, LowestHz, HighestHz); }},
    {{"--to", "HZ", "the last step's frequency"},
     [](ResponseOptions& o, std::string_view v) { return takeNumber(o.toHz, v, LowestHz, HighestHz); }},
    {{"--steps", "N", "the number of steps"},
     [](ResponseOptions& o, std::string_view v) { return takeNumber(o.steps, v, MinSteps, MaxSteps); }},
    {{"--linear", "", "equal differences instead of equal ratios"},
     [](ResponseOptions& o, std::string_view) { o.linear = true; return options::Taken{}; }},
    {{"--settle", "MS", "the wait after each change before capturing"},
     [](ResponseOptions& o, std::string_view v) { return takeNumber(o.settleMs, v, 0, MaxSettleMs); }},
    {{"--input", "DEVICE", "the capture device"},
     [](ResponseOptions& o, std::string_view v) { return takeText(o.input, v); }},
    {{"--reference", "SIDE", "the input wired to the generator: left, right or none"},
     [](ResponseOptions& o, std::string_view v) -> options::Taken {
       // The mapping below turns anything but left and right into None, so a new word needs a
       // place both in this test and in that mapping.
       if (v == "left" || v == "right" || v == "none") {
         o.reference = v == "left" ? ReferenceInput::Left
                       : v == "right" ? ReferenceInput::Right : ReferenceInput::None;
         return {};
       }
       std::string problem = "\"";
       problem += v;
       problem += "\" is not left, right or none";
       return base::fail(problem);
     }},
    {{"--start", "", "start measuring at once"},
     [](ResponseOptions& o, std::string_view) { o.start = true; return options::Taken{}; }},
    {{"--csv", "FILE", "when the measurement ends, write its steps to FILE"},
     [](ResponseOptions& o, std::string_view v) { return takeText(o.csv, v); }},
    {{"--png", "FILE", "when the measurement ends, write the plot to FILE"},
     [](ResponseOptions& o, std::string_view v) { return takeText(o.png, v); }},
    {{"--svg", "FILE", "when the measurement ends, write the plot to FILE as SVG"},
     [](ResponseOptions& o, std::string_view v) { return takeText(o.svg, v); }},
    {{"--quit", "", "quit when the measurement ends; the exit status says whether it\nmeasured all"},
     [](ResponseOptions& o, std::string_view) { o.quit = true; return options::Taken{}; }},
    {{"--help", "", "print this help and exit"},
     [](ResponseOptions& o, std::string_view) { o.help = true; return options::Taken{}; }},
    {{"--version", "", "print the version and exit"},
     [](ResponseOptions& o, std::string_view) { o.version = true; return options::Taken{}; }},
  };
  // clang-format on
  return table;
}

}  // namespace

base::Result<ResponseOptions, options::Problem> parseResponseOptions(
    const std::vector<std::string_view>& args) {
  ResponseOptions parsed;
  const options::Handlers handlers{
      [](std::string_view name) -> const options::Option* {
        for (const ResponseOption& option : optionTable()) {
          if (option.name == name) {
            return &option;
          }
        }
        return nullptr;
      },
      [&](const options::Option& option, std::string_view value) -> options::Taken {
        // The cast down is valid because the lookup above hands out only rows of optionTable().
        // For "--gen" with "3", the row's function finds 3 above 2, and the message becomes:
        // --gen: "3" is not between 1 and 2.
        const options::Taken taken = static_cast<const ResponseOption&>(option).take(parsed, value);
        if (!taken) {
          std::string problem(option.name);
          problem += ": ";
          problem += taken.problem();
          return base::fail(problem);
        }
        return {};
      },
      nullptr};
  // The handlers write into parsed by reference while this call runs. On a problem, the values
  // stored up to then are dropped with it.
  if (const options::Taken walked = options::parseArguments(args, handlers); !walked) {
    return base::fail(walked.problem());
  }
  return parsed;
}

std::string responseHelpText() {
  std::vector<const options::Option*> all;
  // Reads the rows that parsing uses, so an option added to the table appears in the help without
  // further work.
  for (const ResponseOption& option : optionTable()) {
    all.push_back(&option);
  }
  std::string text =
      "Usage: tivolan-response [OPTION]...\n"
      "Measures a device's gain and phase with the Tivolan generator and the sound card.\n"
      "\n"
      "Options:\n";
  text += options::optionLines(all);
  return text;
}

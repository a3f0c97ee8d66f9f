/*
 * Walks the arguments once, left to right, and hands each option or plain word to the program's
 * handlers as soon as it is read, so those before a bad argument have already taken effect. The
 * help, version and exit helpers only build or print text and share no state with the walk.
 */
#include "options/OptionParser.h"

#include <algorithm>
#include <ostream>
#include <set>

#include "tivolan/Version.h"

namespace options {
namespace {

constexpr std::size_t HelpColumn = 20;

// "--gen N", "--on".
std::string withValue(const Option& option) {
  std::string text(option.name);
  if (!option.value.empty()) {
    text += ' ';
    text += option.value;
  }
  return text;
}

}  // namespace

Taken parseArguments(const std::vector<std::string_view>& args, const Handlers& handlers) {
  // Holds the table's own names, not the typed text, so "--gen 1 --gen=2" counts as a repeat.
  std::set<std::string_view> given;
  for (std::size_t next = 0; next < args.size();) {
    const std::string_view arg = args[next++];
    // A bare "--" is too short to name an option and ends up refused below as unknown; a lone "-"
    // passes as a word.
    if (arg.starts_with("--") && arg.size() > 2) {
      const auto equals = arg.find('=');
      const std::string_view name = arg.substr(0, equals);
      const Option* option = handlers.find(name);
      if (option == nullptr) {
        return base::fail("unknown option " + std::string(name));
      }
      if (!given.insert(option->name).second && option->name != "--help") {
        return base::fail("option " + std::string(name) + " given twice");
      }
      std::string_view value;
      if (option->value.empty()) {
        if (equals != std::string_view::npos) {
          return base::fail("option " + std::string(name) + " takes no value");
        }
      } else if (equals != std::string_view::npos) {
        value = arg.substr(equals + 1);
      } else if (next < args.size()) {
        // The next argument is taken whatever it looks like: in "--gen --on", "--on" becomes the
        // value.
        value = args[next++];
      } else {
        return base::fail("option " + std::string(name) + " needs a value");
      }
      if (Taken taken = handlers.take(*option, value); !taken) {
        return taken;
      }
      continue;
    }
    if (arg.starts_with("-") && arg != "-") {
      return base::fail("unknown option " + std::string(arg) + " (options are long: --help)");
    }
    if (!handlers.word) {
      return base::fail("unexpected argument \"" + std::string(arg) + "\"");
    }
    if (Taken taken = handlers.word(arg); !taken) {
      return taken;
    }
  }
  return {};
}

std::string optionLines(const std::vector<const Option*>& options) {
  std::string text;
  for (const Option* option : options) {
    std::string line = "  " + withValue(*option);
    // "  --gen N" is 9 characters and is padded to 20; an entry of 20 or more still gets one space
    // before its help.
    line.resize(std::max(line.size() + 1, HelpColumn), ' ');
    for (const char c : option->help) {
      line += c;
      if (c == '\n') {
        line += std::string(HelpColumn, ' ');
      }
    }
    text += line + '\n';
  }
  return text;
}

std::string versionText(std::string_view program) {
  return std::string(program) + " " + std::string(TivolanVersion) + "\n";
}

int endWithoutRun(std::string_view program, const std::string& output, const Problem& problem,
                  std::ostream& out, std::ostream& err) {
  if (!problem.empty()) {
    err << program << ": " << problem << '\n';
    return ExitUsage;
  }
  out << output;
  return 0;
}

}  // namespace options

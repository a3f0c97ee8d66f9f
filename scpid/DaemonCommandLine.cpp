#include "scpid/DaemonCommandLine.h"

#include <functional>

#include "tivolan/Version.h"

namespace {

struct DaemonOption {
  std::string_view name;
  std::string_view argument;  // empty: a flag
  std::string_view help;
  // Takes the option's argument; the text says what is wrong with it.
  std::function<std::optional<std::string>(DaemonOptions&, std::string_view)> apply;
};

const std::vector<DaemonOption>& optionTable() {
  static const std::vector<DaemonOption> table = {
      {"listen", "ADDR[:PORT]",
       "listen on this address and port (default 127.0.0.1:5025, this machine only); raw SCPI "
       "has no authentication: anyone who reaches the port drives the generator",
       [](DaemonOptions& options, std::string_view value) -> std::optional<std::string> {
         const auto address = parseListenAddress(value);
         if (!address) {
           return "--listen takes ADDR[:PORT] (127.0.0.1, 0.0.0.0:5025, [::]:5025), not '" +
                  std::string(value) + "'";
         }
         options.listen = *address;
         return std::nullopt;
       }},
      {"mdns", "", "advertise the service as _scpi-raw._tcp through Avahi (mDNS/DNS-SD)",
       [](DaemonOptions& options, std::string_view) -> std::optional<std::string> {
         options.mdns = true;
         return std::nullopt;
       }},
      {"help", "", "show this help and exit", nullptr},
      {"version", "", "show the version and exit", nullptr},
  };
  return table;
}

std::string helpText() {
  std::string text =
      "Usage: tivolan-scpid [OPTION]...\n"
      "Serves the Tivolan generator to SCPI clients (PyVISA, LabVIEW, lxi-tools) over raw TCP,\n"
      "one command line per newline.\n\n";
  for (const auto& option : optionTable()) {
    // Built by appending: GCC 12 warns (-Wrestrict, falsely) on '"  --" + name' at -O3.
    std::string left = std::string("  --").append(option.name);
    if (!option.argument.empty()) {
      left.append(" ").append(option.argument);
    }
    text += left + "\n      " + std::string(option.help) + "\n";
  }
  text +=
      "\nExit status: 0 stopped by SIGTERM or SIGINT, 1 the port or Avahi refused, 2 a wrong "
      "command line.\n";
  return text;
}

}  // namespace

ParsedDaemonCommandLine parseDaemonCommandLine(const std::vector<std::string_view>& args) {
  ParsedDaemonCommandLine parsed;
  DaemonOptions options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    if (!arg.starts_with("--") || arg.size() == 2) {
      parsed.error = "unexpected argument '" + std::string(arg) + "' (see --help)";
      return parsed;
    }
    arg.remove_prefix(2);
    std::optional<std::string_view> inlineValue;
    if (const auto equals = arg.find('='); equals != std::string_view::npos) {
      inlineValue = arg.substr(equals + 1);
      arg = arg.substr(0, equals);
    }
    const DaemonOption* chosen = nullptr;
    for (const auto& option : optionTable()) {
      if (option.name == arg) {
        chosen = &option;
      }
    }
    if (chosen == nullptr) {
      parsed.error = "unknown option '--" + std::string(arg) + "' (see --help)";
      return parsed;
    }
    if (chosen->name == "help" || chosen->name == "version") {
      parsed.output = chosen->name == "help" ? helpText()
                                             : std::string(DaemonProgramName) + " " +
                                                   std::string(TivolanVersion) + "\n";
      return parsed;
    }
    std::string_view value;
    if (!chosen->argument.empty()) {
      if (inlineValue) {
        value = *inlineValue;
      } else if (i + 1 < args.size()) {
        value = args[++i];
      } else {
        parsed.error = "--" + std::string(chosen->name) + " needs " + std::string(chosen->argument);
        return parsed;
      }
    } else if (inlineValue) {
      parsed.error = "--" + std::string(chosen->name) + " takes no value";
      return parsed;
    }
    if (auto problem = chosen->apply(options, value)) {
      parsed.error = *problem;
      return parsed;
    }
  }
  parsed.options = options;
  return parsed;
}

// The one command-line parser of tivolanctl, tivolan-scpid and the virtual generator: GNU long
// options ("--gen 2" or "--gen=2"), each declared once in its program's table, which gives both the
// parsing and the help. The same errors everywhere, said as "<program>: <what is wrong>" on
// standard error with exit status 2; --help and --version print on standard output and end with 0.
// The one way to fail: a Result whose problem is the text a user reads, without the program name.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "base/Result.h"

namespace options {

inline constexpr int ExitUsage = 2;

// What is wrong with a command line, without the program's name.
using Problem = std::string;
using Taken = base::Result<void, Problem>;

struct Option {
  std::string_view name;   // "--gen"
  std::string_view value;  // what its value is, for the help ("N"); empty: a flag, which takes none
  std::string_view help;   // one line, or several split by '\n'
};

// What a program makes of the arguments the parser walks.
struct Handlers {
  // The table's option of that name ("--gen"), or null.
  std::function<const Option*(std::string_view name)> find;
  // Takes an option's value (empty for a flag).
  std::function<Taken(const Option& option, std::string_view value)> take;
  // Takes an argument that is not an option (a command word); null: the program takes none.
  std::function<Taken(std::string_view word)> word;
};

// Walks the arguments (without the program name) in order and stops at the first problem. An
// option may be given once (--help as often as one likes).
Taken parseArguments(const std::vector<std::string_view>& args, const Handlers& handlers);

// The help's lines of these options: "  --gen N           the generator, 1 or 2", a help of several
// lines continued under its column.
std::string optionLines(const std::vector<const Option*>& options);

// What --version prints: "<program> <version>\n".
std::string versionText(std::string_view program);

// A command line that runs nothing: prints output (help, version) and returns 0, or prints
// "<program>: <problem>" on err and returns ExitUsage.
int endWithoutRun(std::string_view program, const std::string& output, const Problem& problem,
                  std::ostream& out, std::ostream& err);

}  // namespace options

/*
 * Turns a parsed SCPI header into a command, the generator it addresses and the nodes it resolved
 * to. resolveHeader looks a common command up in a flat table; for other headers it puts prefixes
 * of the current path in front, longest first, and has resolveFrom try each candidate against the
 * command tree. matchNodes does the matching, recursing over an entry's nodes so that optional
 * ones may be left out. Sent names must arrive in upper case, since the comparisons raise the
 * tables' letters and not the sent ones.
 */
#include "scpi/CommandTree.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace scpi {

namespace {

// The highest suffix a generator node takes; suffixes count from 1.
constexpr int GeneratorCount = 2;

// One node of a header: its long form, with the short form in upper case ("FREQuency").
struct Node {
  std::vector<std::string_view> forms;  // alternatives: {"CW", "FIXed"}
  bool optional = false;
  int maxSuffix = 0;  // 0: no numeric suffix
};

// One way to send a command. A command with two headers has two entries, as SweepStart does.
// settable and queryable say whether the header may come without and with a question mark.
struct CommandEntry {
  Command command;
  std::vector<Node> nodes;
  bool settable;
  bool queryable;
};

Node required(std::string_view form) {
  return Node{{form}, false, 0};
}
Node optionalNode(std::vector<std::string_view> forms) {
  return Node{std::move(forms), true, 0};
}
Node generatorNode(std::string_view form, bool optional) {
  return Node{{form}, optional, GeneratorCount};
}

// Built on the first call and shared from then on. The order counts where two entries could match
// the same header: resolveFrom stops at the first that does, even if that one does not allow the
// form sent.
const std::vector<CommandEntry>& commandTree() {
  static const std::vector<CommandEntry> tree = {
      {Command::Frequency,
       {generatorNode("SOURce", true), required("FREQuency"), optionalNode({"CW", "FIXed"})},
       true,
       true},
      {Command::SynthesizedFrequency,
       {generatorNode("SOURce", true), required("FREQuency"), required("SYNThesized")},
       false,
       true},
      {Command::FrequencyMode,
       {generatorNode("SOURce", true), required("FREQuency"), required("MODE")},
       true,
       true},
      // SWEep:STARt and STOP as the sweep's other settings are; FREQuency:STARt and STOP as
      // SCPI's own tree has them.
      {Command::SweepStart,
       {generatorNode("SOURce", true), required("SWEep"), required("STARt")},
       true,
       true},
      {Command::SweepStart,
       {generatorNode("SOURce", true), required("FREQuency"), required("STARt")},
       true,
       true},
      {Command::SweepStop,
       {generatorNode("SOURce", true), required("SWEep"), required("STOP")},
       true,
       true},
      {Command::SweepStop,
       {generatorNode("SOURce", true), required("FREQuency"), required("STOP")},
       true,
       true},
      {Command::SweepPoints,
       {generatorNode("SOURce", true), required("SWEep"), required("POINts")},
       true,
       true},
      {Command::SweepSpacing,
       {generatorNode("SOURce", true), required("SWEep"), required("SPACing")},
       true,
       true},
      {Command::SweepDwell,
       {generatorNode("SOURce", true), required("SWEep"), required("DWELl")},
       true,
       true},
      {Command::SweepDirection,
       {generatorNode("SOURce", true), required("SWEep"), required("DIRection")},
       true,
       true},
      {Command::SweepCount,
       {generatorNode("SOURce", true), required("SWEep"), required("COUNt")},
       true,
       true},
      {Command::SweepLateness,
       {generatorNode("SOURce", true), required("SWEep"), required("LATEness")},
       false,
       true},
      {Command::ListFrequency,
       {generatorNode("SOURce", true), required("LIST"), required("FREQuency")},
       true,
       true},
      {Command::ListDwell,
       {generatorNode("SOURce", true), required("LIST"), required("DWELl")},
       true,
       true},
      {Command::Initiate, {required("INITiate"), optionalNode({"IMMediate"})}, true, false},
      {Command::Abort, {required("ABORt")}, true, false},
      {Command::Function,
       {generatorNode("SOURce", true), required("FUNCtion"), optionalNode({"SHAPe"})},
       true,
       true},
      {Command::Output, {generatorNode("OUTPut", false), optionalNode({"STATe"})}, true, true},
      {Command::ErrorNext,
       {required("SYSTem"), required("ERRor"), optionalNode({"NEXT"})},
       false,
       true},
      {Command::ErrorCount,
       {required("SYSTem"), required("ERRor"), required("COUNt")},
       false,
       true},
      {Command::Version, {required("SYSTem"), required("VERSion")}, false, true},
      // The scopes' dialect. Its channel node comes first, so a line's first command leaves it
      // as the path for the rest: "C1:OUTP LOAD,50;BSWV FRQ,10;OUTP ON" is all generator 1's.
      {Command::ScopeIdentify, {required("IDN-SGLT-PRI")}, false, true},
      {Command::BasicWave, {generatorNode("C", false), required("BaSic_WaVe")}, true, true},
      {Command::ChannelOutput, {generatorNode("C", false), required("OUTPut")}, true, true},
  };
  return tree;
}

// Names stand without the star and are compared exactly, as these commands have no short and long
// forms.
struct CommonEntry {
  std::string_view name;
  Command command;
  bool settable;
  bool queryable;
};
constexpr std::array<CommonEntry, 11> CommonCommands{{
    {"IDN", Command::Identify, false, true},
    {"RST", Command::Reset, true, false},
    {"CLS", Command::ClearStatus, true, false},
    {"ESR", Command::EventStatus, false, true},
    {"ESE", Command::EventStatusEnable, true, true},
    {"STB", Command::StatusByte, false, true},
    {"OPC", Command::OperationComplete, true, true},
    {"WAI", Command::Wait, true, false},
    {"TST", Command::SelfTest, false, true},
    {"SAV", Command::Save, true, false},
    {"RCL", Command::Recall, true, false},
}};

// A form's short form is its capitals and the hyphens between them ("FREQ" of "FREQuency";
// "IDN-SGLT-PRI" is its own), its long form all of it upper-cased. Compared in place: every
// header of every line is matched against the tree's nodes, so no form is built as a string.
bool isShortFormLetter(char c) {
  return (c >= 'A' && c <= 'Z') || c == '-';
}
char upperCased(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
// Walks the form and skips what is not a short-form letter, so "BaSic_WaVe" is matched by "BSWV".
// For "FREQuency", "FRE" fails at the Q, and "FREQU" fails at the end, where 4 letters are matched
// but 5 were sent.
bool isShortForm(std::string_view form, std::string_view name) {
  std::size_t at = 0;
  for (const char c : form) {
    if (isShortFormLetter(c)) {
      if (at == name.size() || name[at] != c) {
        return false;
      }
      ++at;
    }
  }
  return at == name.size();
}
// Needs the whole word: "FREQU" is neither the short nor the long form of "FREQuency", so
// abbreviations in between are refused.
bool isLongForm(std::string_view form, std::string_view name) {
  if (form.size() != name.size()) {
    return false;
  }
  for (std::size_t i = 0; i < form.size(); ++i) {
    if (upperCased(form[i]) != name[i]) {
      return false;
    }
  }
  return true;
}

bool nameMatches(const Node& node, const std::string& name) {
  for (const auto form : node.forms) {
    if (isShortForm(form, name) || isLongForm(form, name)) {
      return true;
    }
  }
  return false;
}

// BadSuffix means that the names fit the entry but a numeric suffix does not. It is kept apart
// from None so that the sender gets the suffix error and not an undefined header.
enum class Match { None, BadSuffix, Found };

// Matches the sent nodes from `sent` on against the entry's nodes from `pattern` on; the
// generator of a suffixed node goes to `generator`.
Match matchNodes(const std::vector<Node>& nodes, std::size_t pattern,
                 std::span<const Mnemonic> sent, std::size_t at, int& generator) {
  // The pattern is used up, so sent nodes left over mean that the header is longer than this
  // entry.
  if (pattern == nodes.size()) {
    return at == sent.size() ? Match::Found : Match::None;
  }
  const Node& node = nodes[pattern];
  Match best = Match::None;
  if (at < sent.size() && nameMatches(node, sent[at].name)) {
    const auto& suffix = sent[at].suffix;
    // No suffix fits any node. With maxSuffix 0 every suffix is refused; a generator node takes 1
    // and 2.
    const bool suffixFits =
        !suffix || (node.maxSuffix > 0 && *suffix >= 1 && *suffix <= unsigned(node.maxSuffix));
    // A copy, so that a branch that fails leaves the caller's generator as it was.
    int inner = generator;
    // The rest is matched even when the suffix does not fit, because the result depends on it:
    // "SOUR3:FREQ" is a BadSuffix, but "SOUR3:NONE" is None, since its names match no entry.
    const Match rest = matchNodes(nodes, pattern + 1, sent, at + 1, inner);
    if (rest == Match::Found && suffixFits) {
      if (suffix) {
        inner = static_cast<int>(*suffix);
      }
      generator = inner;
      return Match::Found;
    }
    if (rest == Match::Found || rest == Match::BadSuffix) {
      best = Match::BadSuffix;
    }
  }
  // Leaving the node out is tried even after its name matched, as a full match this way outranks a
  // bad suffix found above. "FREQ" alone reaches Frequency by skipping SOURce before it and CW or
  // FIXed after it.
  if (node.optional) {
    const Match skipped = matchNodes(nodes, pattern + 1, sent, at, generator);
    if (skipped == Match::Found) {
      return skipped;
    }
    if (skipped == Match::BadSuffix) {
      best = Match::BadSuffix;
    }
  }
  return best;
}

// Rebuilds the header for error texts from the unit's own nodes, so a path that resolveHeader put
// in front does not show. A unit with SOUR2 and FREQ sent as a query gives "SOUR2:FREQ?".
std::string headerText(const ProgramUnit& unit) {
  std::string text = unit.common ? "*" : "";
  for (std::size_t i = 0; i < unit.nodes.size(); ++i) {
    if (i > 0) {
      text += ':';
    }
    text += unit.nodes[i].name;
    if (unit.nodes[i].suffix) {
      text += std::to_string(*unit.nodes[i].suffix);
    }
  }
  return unit.query ? text + "?" : text;
}

base::Result<ResolvedCommand, Error> resolveFrom(const ProgramUnit& unit,
                                                 std::span<const Mnemonic> sent) {
  // Remembered and not returned at once, because a later entry may still match in full.
  bool badSuffix = false;
  for (const auto& entry : commandTree()) {
    // Starts at 1 for each entry, which makes generator 1 the one meant when no suffix is sent.
    int generator = 1;
    const Match match = matchNodes(entry.nodes, 0, sent, 0, generator);
    if (match == Match::BadSuffix) {
      badSuffix = true;
    }
    if (match != Match::Found) {
      continue;
    }
    // A header that exists but not in this form is reported as undefined: "INIT?" matches
    // Initiate, which is not queryable.
    if (unit.query ? !entry.queryable : !entry.settable) {
      return base::fail(Error{ErrorCode::UndefinedHeader, headerText(unit)});
    }
    // Keeps the full list of nodes, inherited path included, so that a following header can be
    // resolved relative to it.
    return ResolvedCommand{entry.command, generator,
                           std::vector<Mnemonic>(sent.begin(), sent.end())};
  }
  if (badSuffix) {
    return base::fail(Error{ErrorCode::HeaderSuffixOutOfRange, headerText(unit)});
  }
  return base::fail(Error{ErrorCode::UndefinedHeader, headerText(unit)});
}

}  // namespace

base::Result<ResolvedCommand, Error> resolveHeader(const ProgramUnit& unit,
                                                   std::span<const Mnemonic> currentPath) {
  if (unit.common) {
    // The path plays no part for a common command, and its result carries no nodes. front() needs
    // a unit with at least one node.
    const Mnemonic& name = unit.nodes.front();
    for (const auto& entry : CommonCommands) {
      // A suffix rules the entry out, so "*IDN2?" is undefined. A wrong form does as well: "*RST?"
      // finds no entry, because RST is not queryable.
      if (entry.name == name.name && !name.suffix &&
          (unit.query ? entry.queryable : entry.settable)) {
        return ResolvedCommand{entry.command, 1, {}};
      }
    }
    return base::fail(Error{ErrorCode::UndefinedHeader, headerText(unit)});
  }
  // The current path first, then each path above it, then the root: after "SOUR2:FREQ:CW 1" a
  // "FUNC SQU" is generator 2's FUNCtion, which the root alone would take for generator 1's.
  if (!unit.absolute) {
    // With the path SOUR2:FREQ:CW, "FUNC" is tried as SOUR2:FREQ:CW:FUNC, then SOUR2:FREQ:FUNC,
    // then SOUR2:FUNC, which matches and gives generator 2. An empty path skips the loop.
    for (std::size_t depth = currentPath.size(); depth > 0; --depth) {
      std::vector<Mnemonic> full(currentPath.begin(), currentPath.begin() + depth);
      full.insert(full.end(), unit.nodes.begin(), unit.nodes.end());
      auto relative = resolveFrom(unit, full);
      // A failure at one depth is dropped, whether the header was unknown, had a bad suffix or had
      // the wrong form, and the next shorter path is tried.
      if (relative) {
        return relative;
      }
    }
  }
  // Absolute headers come straight here. For the others the root must stay last: after "C1:BSWV",
  // an "OUTP" has to become C1:OUTP, which is ChannelOutput, before the root can take it for
  // Output. The error a sender sees is the one from this last try.
  return resolveFrom(unit, unit.nodes);
}

}  // namespace scpi

/*
 * Turns one line of text into a command value, an empty result or an error message; it runs
 * nothing and keeps nothing between lines. parseCommand splits the line into words and chooses by
 * the first, leaving send, set and stream to helpers of their own. Numeric arguments go through
 * parseNumber, which checks the form and the upper limit, while lower limits are left to its
 * callers. A verb without a usage message of its own falls through to the unknown-command error
 * when its words don't fit.
 */
#include "tools/virtual-generator/GeneratorCommand.h"

#include <charconv>
#include <limits>

#include "tools/virtual-generator/HexBytes.h"

namespace {

constexpr int Decimal = 10;
constexpr int Hexadecimal = 16;

// The words are views into line, so they must not outlive its text; parseCommand also relies on
// this to find where a verb ends. Counting '\r' as a blank lets lines with CRLF endings parse. A
// blank line gives an empty vector.
std::vector<std::string_view> splitWords(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < line.size()) {
    const std::size_t start = line.find_first_not_of(" \t\r", i);
    if (start == std::string_view::npos) {
      break;
    }
    std::size_t end = line.find_first_of(" \t\r", start);
    if (end == std::string_view::npos) {
      end = line.size();
    }
    words.push_back(line.substr(start, end - start));
    i = end;
  }
  return words;
}

// Decimal, or hexadecimal with a 0x prefix; the whole word must be the number.
template <typename Unsigned>
std::optional<Unsigned> parseNumber(std::string_view word,
                                    Unsigned max = std::numeric_limits<Unsigned>::max()) {
  int base = Decimal;
  if (word.starts_with("0x") || word.starts_with("0X")) {
    word.remove_prefix(2);
    base = Hexadecimal;
  }
  // Parsed at 64 bits so that the limit is checked before narrowing: 256 for a std::uint8_t is
  // refused instead of becoming 0.
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value, base);
  // The end check refuses "12ab", where parsing stops at the 'a'; a bare "0x" is empty once its
  // prefix is gone. A minus sign fails too, as from_chars takes none for unsigned types.
  if (word.empty() || error != std::errc{} || end != word.data() + word.size() || value > max) {
    return std::nullopt;
  }
  return static_cast<Unsigned>(value);
}

ParsedLine fail(std::string message) {
  return base::fail(std::move(message));
}
// Wraps the command in a filled optional, which sets it apart from the empty one a blank line
// gives.
ParsedLine ok(GeneratorCommand command) {
  return std::optional<GeneratorCommand>(std::move(command));
}

ParsedLine parseSend(std::string_view rest) {
  const auto bytes = parseHex(rest);
  if (!bytes || bytes->empty()) {
    return fail("send: expected the report as hex bytes, e.g. send 00 20 40");
  }
  // Exactly MaxInputReportLength bytes still pass.
  if (bytes->size() > MaxInputReportLength) {
    return fail("send: at most 4096 bytes");
  }
  return ok(SendCommand{*bytes});
}

ParsedLine parseSet(const std::vector<std::string_view>& words) {
  // The count includes the verb itself.
  if (words.size() != 5) {
    return fail("set: expected set <gen> <enable byte> <control word> <millihertz>");
  }
  const auto gen = parseNumber<unsigned>(words[1], ChannelCount);
  const auto enable = parseNumber<std::uint8_t>(words[2]);
  const auto ctrlWord = parseNumber<std::uint16_t>(words[3]);
  const auto dwFreq = parseNumber<std::uint32_t>(words[4]);
  // parseNumber has already capped gen at ChannelCount, so only 0 is left to refuse. The null test
  // must come before the dereference. The other three may be 0.
  if (!gen || *gen < 1 || !enable || !ctrlWord || !dwFreq) {
    return fail("set: generator 1 or 2, enable byte 0..255, control word 0..0xFFFF, millihertz");
  }
  // The command keeps the generator number counted from 1, as typed.
  return ok(SetCommand{static_cast<int>(*gen), channelFor(*enable, *ctrlWord, *dwFreq)});
}

ParsedLine parseStream(const std::vector<std::string_view>& words) {
  if (words.size() < 2 || words.size() > 3) {
    return fail("stream: expected stream <reports per second> [count]");
  }
  const auto rate = parseNumber<std::uint32_t>(words[1], MaxStreamRatePerSecond);
  if (!rate || *rate == 0) {
    return fail("stream: the rate must be 1..100000 reports per second");
  }
  // Stays empty when no count is given, which means until stopped. An empty result from
  // parseNumber means a bad word instead, so it is tested only inside the branch.
  std::optional<std::uint64_t> count;
  if (words.size() == 3) {
    count = parseNumber<std::uint64_t>(words[2]);
    if (!count || *count == 0) {
      return fail("stream: the count must be a positive number");
    }
  }
  return ok(StreamCommand{*rate, count});
}

}  // namespace

ParsedLine parseCommand(std::string_view line) {
  const auto words = splitWords(line);
  // Only a '#' that opens the first word makes a comment; "stop # now" has three words and ends as
  // an unknown command.
  if (words.empty() || words[0].starts_with('#')) {
    return std::optional<GeneratorCommand>();
  }
  const std::string_view verb = words[0];
  const bool bare = words.size() == 1;
  if (verb == "plug" && bare) {
    return ok(PlugCommand{});
  }
  if (verb == "unplug" && bare) {
    return ok(UnplugCommand{});
  }
  if (verb == "send") {
    // The verb points into line, so the pointer difference counts any leading blanks: for "  send
    // 00 20" it is 2 + 4 = 6, and parseSend gets " 00 20".
    const auto afterVerb = static_cast<std::size_t>(verb.data() - line.data()) + verb.size();
    return parseSend(line.substr(afterVerb));
  }
  if (verb == "state" && bare) {
    return ok(SendStateCommand{});
  }
  if (verb == "short") {
    // The limit is one below the full report, since a report of full length would not be short. A
    // wrong word count yields nullopt and so shares the error below.
    const auto length =
        words.size() == 2 ? parseNumber<std::size_t>(words[1], ReportDataLength - 1) : std::nullopt;
    if (!length || *length == 0) {
      return fail("short: expected short <length>, 1..63 bytes");
    }
    return ok(ShortCommand{*length});
  }
  if (verb == "set") {
    return parseSet(words);
  }
  if (verb == "stream") {
    return parseStream(words);
  }
  if (verb == "stop" && bare) {
    return ok(StopCommand{});
  }
  if (verb == "answer" && words.size() == 2 && (words[1] == "on" || words[1] == "off")) {
    return ok(AnswerCommand{words[1] == "on"});
  }
  if (verb == "getreport" && words.size() == 2 && (words[1] == "on" || words[1] == "off")) {
    return ok(GetReportCommand{words[1] == "on"});
  }
  if (verb == "sleep") {
    // Zero is accepted here, unlike in short and stream.
    const auto millis = words.size() == 2 ? parseNumber<std::uint32_t>(words[1]) : std::nullopt;
    if (!millis) {
      return fail("sleep: expected sleep <milliseconds>");
    }
    return ok(SleepCommand{*millis});
  }
  if (verb == "quit" && bare) {
    return ok(QuitCommand{});
  }
  if (verb == "help" && bare) {
    return ok(HelpCommand{});
  }
  return fail("unknown command: " + std::string(line) + " (try help)");
}

// The text is a literal, so the pointer stays valid for the whole run. Its limits, 4096 and 1..63,
// are typed out by hand and have to be changed along with the constants the parsers check.
const char* commandHelp() {
  return R"(Commands, one a line on standard input (numbers decimal or 0x-hex):
  plug                      create the generator (it starts plugged unless --unplugged)
  unplug                    remove it, as if its cable were pulled
  state                     send the two channels' state as an input report
  set <gen> <enable> <control word> <millihertz>
                            set channel 1 or 2 as if changed on the device; reports the new state
  send <hex bytes>          send these bytes as one input report, any length up to 4096
  short <n>                 send only the first n (1..63) bytes of the state report
  stream <rate/s> [count]   send the state report rate times a second, count times or until stop
  stop                      stop streaming
  answer on|off             answer each output report with the state report (default on)
  getreport on|off          answer GET_REPORT requests with the state (default on)
  sleep <ms>                read no command for that long (reports are still served)
  quit                      remove the generator and end (so does the end of standard input)
  help                      this text
)";
}

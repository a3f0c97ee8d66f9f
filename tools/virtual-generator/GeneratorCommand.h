// The virtual generator's command language: one command a line, read from its standard input,
// so that a test (or a person) can script plugging, unplugging and what the generator sends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <vector>
#include "base/Result.h"

#include "tools/virtual-generator/GeneratorModel.h"

struct PlugCommand {
  bool operator==(const PlugCommand&) const = default;
};
struct UnplugCommand {
  bool operator==(const UnplugCommand&) const = default;
};
// Sends these bytes as one input report, whatever their length: short, long, anything.
struct SendCommand {
  std::vector<std::uint8_t> bytes;
  bool operator==(const SendCommand&) const = default;
};
// Sends the channels' state as an input report.
struct SendStateCommand {
  bool operator==(const SendStateCommand&) const = default;
};
// Sends the first `length` bytes of the state report: a report cut short.
struct ShortCommand {
  std::size_t length;
  bool operator==(const ShortCommand&) const = default;
};
// Sets one channel, as if turned on the device itself, and reports the new state.
struct SetCommand {
  int gen;
  ChannelState state;
  bool operator==(const SetCommand&) const = default;
};
// Sends the state report `ratePerSecond` times a second, `count` times or until stopped.
struct StreamCommand {
  std::uint32_t ratePerSecond;
  std::optional<std::uint64_t> count;
  bool operator==(const StreamCommand&) const = default;
};
struct StopCommand {
  bool operator==(const StopCommand&) const = default;
};
// Whether an output report is answered by an input report.
struct AnswerCommand {
  bool on;
  bool operator==(const AnswerCommand&) const = default;
};
// Whether a GET_REPORT request for the input report is answered with the state, or refused as by
// a device that does not take the request.
struct GetReportCommand {
  bool on;
  bool operator==(const GetReportCommand&) const = default;
};
// Reads no further command for this long; reports are still served meanwhile.
struct SleepCommand {
  std::uint32_t milliseconds;
  bool operator==(const SleepCommand&) const = default;
};
struct QuitCommand {
  bool operator==(const QuitCommand&) const = default;
};
struct HelpCommand {
  bool operator==(const HelpCommand&) const = default;
};

using GeneratorCommand =
    std::variant<PlugCommand, UnplugCommand, SendCommand, SendStateCommand, ShortCommand,
                 SetCommand, StreamCommand, StopCommand, AnswerCommand, GetReportCommand,
                 SleepCommand, QuitCommand, HelpCommand>;

// The kernel's uhid takes input reports of up to 4096 bytes.
inline constexpr std::size_t MaxInputReportLength = 4096;
inline constexpr std::uint32_t MaxStreamRatePerSecond = 100'000;

// The line's command, or what is wrong with it. A blank line or a comment ('#') gives no command
// and no problem.
using ParsedLine = base::Result<std::optional<GeneratorCommand>, std::string>;

ParsedLine parseCommand(std::string_view line);

// The command summary that "help" and --help print.
const char* commandHelp();

// What a VXI-11 link needs of the instrument: a program message line run and its response, a
// message dropped as too long, and the status byte. The daemon gives the SCPI executor, shared by
// every link and every raw-socket client (one error queue); the tests a fake.
//
// A line may be held (a *OPC? or *WAI while a sweep runs): startLine() then gives how to go on
// with it, which the link calls again each time it is told the instrument may have moved on.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vxi11 {

// What a line gave: its response (without a newline) or nothing; or, while it is held, how to
// go on with it.
struct LineAnswer {
  std::optional<std::string> response;
  std::function<LineAnswer()> resume;  // set while the line is held
};

class MessageInstrument {
 public:
  virtual ~MessageInstrument() = default;
  // Runs one line (without its newline): its response without a newline, or nothing.
  virtual std::optional<std::string> runLine(std::string_view line) = 0;
  // Runs one line that may be held; an instrument that never holds one runs it whole.
  virtual LineAnswer startLine(std::string_view line) { return {runLine(line), {}}; }
  // A message outgrew the link's bound and was dropped whole.
  virtual void messageDropped() = 0;
  virtual std::uint8_t statusByte() = 0;
};

}  // namespace vxi11

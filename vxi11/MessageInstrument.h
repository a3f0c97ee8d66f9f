// What a VXI-11 link needs of the instrument: a program message line run and its response, a
// message dropped as too long, and the status byte. The daemon gives the SCPI executor, shared by
// every link and every raw-socket client (one error queue); the tests a fake.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vxi11 {

class MessageInstrument {
 public:
  virtual ~MessageInstrument() = default;
  // Runs one line (without its newline): its response without a newline, or nothing.
  virtual std::optional<std::string> runLine(std::string_view line) = 0;
  // A message outgrew the link's bound and was dropped whole.
  virtual void messageDropped() = 0;
  virtual std::uint8_t statusByte() = 0;
};

}  // namespace vxi11

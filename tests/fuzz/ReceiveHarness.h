// The receive handler HidCtl1DeviceData on arbitrary data and sizes, over a device link that has
// started up with a simulated generator, which it binds, and a second device, which it does not.
// The link is built once; each input is one call of the handler, as the window's thread makes it.
//
// Property: a report of at least 64 data bytes from the bound generator is taken: while
// bHidDetected is set its first 64 bytes land in HidInReport[1..64], otherwise HidInReport stays
// as it was; either way the mirror then holds an independent decoding of HidInReport and the
// controls are set from it once. A shorter report, or one from any other device, is not the
// generator's and changes nothing. HidInReport[0] stays 0, the handler never reads past Size,
// writes nothing to the device, shows no message and leaves bHidDetected and the binding alone.
//
// Input: a flags byte (bit 0 bHidDetected, bit 1 the report comes from the second device), the
// report-ID byte, then the data bytes; Size is their count (at most 65 535).
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "tests/fuzz/Verdict.h"

class GeneratorLink;

namespace hid {
class HidDevice;
class SimulatedBackend;
}  // namespace hid

namespace fuzz {

class ReceiveHarness {
 public:
  // Starts the link as showing the window does; throws std::runtime_error when the simulated
  // generator does not end up bound.
  ReceiveHarness();
  ~ReceiveHarness();
  ReceiveHarness(const ReceiveHarness&) = delete;
  ReceiveHarness& operator=(const ReceiveHarness&) = delete;

  Verdict check(std::span<const std::uint8_t> input);

 private:
  class Window;
  GeneratorLink& link();
  std::unique_ptr<hid::SimulatedBackend> sim_;
  std::unique_ptr<Window> window_;
  std::uint64_t generatorId_ = 0;
  hid::HidDevice* otherDevice_ = nullptr;
};

}  // namespace fuzz

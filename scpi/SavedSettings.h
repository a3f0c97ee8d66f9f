// What *SAV n keeps and *RCL n gives back: both generators' settings (on or off, waveform,
// frequency) and their sweep and list setups with the mode. The executor holds them through a
// SettingsMemory: the daemon's keeps them in its state directory, the tests' in memory.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "base/Result.h"
#include "protocol/GeneratorReading.h"
#include "scpi/StepSetup.h"

namespace scpi {

// *SAV and *RCL take 0 to 9: IEEE 488.2 leaves the count to the device.
inline constexpr int MemoryCount = 10;

struct SavedSettings {
  BothGenerators generators;
  std::array<StepSetup, GenCount> steps{};
};

bool operator==(const SavedSettings& a, const SavedSettings& b);

class SettingsMemory {
 public:
  virtual ~SettingsMemory() = default;
  // Keeps settings as memory n (0 to MemoryCount - 1); the problem, a device-specific error's
  // detail, says why they could not be kept.
  virtual base::Result<void, std::string> save(int n, const SavedSettings& settings) = 0;
  // Memory n; nothing while it is empty.
  virtual std::optional<SavedSettings> recall(int n) const = 0;
};

}  // namespace scpi

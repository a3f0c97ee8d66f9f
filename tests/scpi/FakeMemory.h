// Memories for the executor's tests, kept in the test; a save can be made to fail.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "scpi/SavedSettings.h"

class FakeMemory final : public scpi::SettingsMemory {
 public:
  base::Result<void, std::string> save(int n, const scpi::SavedSettings& settings) override {
    if (refusal) {
      return base::fail(*refusal);
    }
    memories.at(static_cast<std::size_t>(n)) = settings;
    return {};
  }
  std::optional<scpi::SavedSettings> recall(int n) const override {
    return memories.at(static_cast<std::size_t>(n));
  }
  std::array<std::optional<scpi::SavedSettings>, scpi::MemoryCount> memories;
  std::optional<std::string> refusal;  // save() refuses with this detail
};

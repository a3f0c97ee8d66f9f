// The daemon's memories of *SAV in its state directory (--state-dir, or systemd's
// $STATE_DIRECTORY), in one file, "memories" (scpi/MemoryFile.h), so they outlast a restart.
// Each *SAV writes the whole file anew, atomically: a temporary file in the same directory,
// written and flushed to the disk, then renamed over the old one, so a crash leaves the old file
// or the new one, never half of either. A file that cannot be read as memories (cut off,
// garbage, another program's) is moved aside as memories.bad-<UTC time> and the daemon serves with
// empty memories; the log says so. The directory is the one the daemon is given; nothing a client
// sends names a file: a memory is a number, 0 to 9. Without a directory the memories last as long
// as the daemon.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "scpi/MemoryFile.h"
#include "scpi/SavedSettings.h"

inline constexpr std::string_view MemoryFileName = "memories";

class StateDirectory final : public scpi::SettingsMemory {
 public:
  // Reads the memories of directory (none: memories in the process only).
  StateDirectory(std::optional<std::string> directory, std::function<void(const std::string&)> log);

  base::Result<void, std::string> save(int n, const scpi::SavedSettings& settings) override;
  std::optional<scpi::SavedSettings> recall(int n) const override;

 private:
  void load();
  // Writes every memory as the file, atomically; the problem says what the system refused.
  base::Result<void, std::string> write(const scpi::Memories& memories) const;

  std::optional<std::string> directory_;
  std::function<void(const std::string&)> log_;
  scpi::Memories memories_;
};

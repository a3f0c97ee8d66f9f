/*
 * Keeps the *SAV memories as a table in the process and mirrors it to one file. The constructor
 * reads the file once; after that a recall looks at the table alone. A save changes a copy, writes
 * the whole copy out and takes it over only when the write went through, so a refused write leaves
 * the table as it was. A file that cannot be used is logged and the table starts empty.
 */
#include "scpid/StateDirectory.h"

#include <utility>

#include "scpid/os/StateFiles.h"

namespace {

std::string memoryPath(const std::string& directory) {
  std::string path = directory;
  path += statefiles::separator();
  path += MemoryFileName;
  return path;
}

}  // namespace

StateDirectory::StateDirectory(std::optional<std::string> directory,
                               std::function<void(const std::string&)> log)
    : directory_(std::move(directory)), log_(std::move(log)) {
  if (!directory_) {
    log_("no state directory (--state-dir): *SAV memories last until the daemon stops");
    return;
  }
  load();
}

void StateDirectory::load() {
  const std::string path = memoryPath(*directory_);
  // The answer has two layers: a problem when the file could not be read, an empty optional when
  // there is none yet. Only past both checks does **text hold the contents.
  const auto text = statefiles::readWhole(path, scpi::MaxMemoryFileBytes);
  if (!text) {
    log_(text.problem() + "; serving with empty memories, *SAV will write it anew");
    return;
  }
  if (!*text) {
    log_(std::string("no memories in ") + path + " yet");
    return;
  }
  auto read = scpi::readMemoryFile(**text);
  if (read) {
    memories_ = std::move(*read);
    std::size_t held = 0;
    for (const auto& memory : memories_) {
      held += memory ? 1 : 0;
    }
    log_(std::string("memories read from ") + path + ": " + std::to_string(held) + " of " +
         std::to_string(scpi::MemoryCount) + " hold settings");
    return;
  }
  std::string aside = path;
  aside += ".bad-";
  aside += statefiles::utcStamp();
  std::string line = path;
  line += " is not a memories file (";
  line += read.problem();
  line += ")";
  // A failed move changes only the log line: the daemon serves on, and the next save puts a new
  // file at path.
  if (auto moved = statefiles::moveAside(path, aside); moved) {
    line += std::string("; moved aside as ") + aside;
  } else {
    line += std::string("; ") + moved.problem();
  }
  log_(line + "; serving with empty memories");
}

base::Result<void, std::string> StateDirectory::save(int n, const scpi::SavedSettings& settings) {
  scpi::Memories next = memories_;
  // at() checks the index, and only the copy has been touched so far, so a bad n changes neither
  // the table nor the file.
  next.at(static_cast<std::size_t>(n)) = settings;
  if (directory_) {
    if (auto written = write(next); !written) {
      log_(std::string("*SAV ") + std::to_string(n) + " not kept: " + written.problem());
      return base::fail(std::string("the state directory refused the memory"));
    }
  }
  memories_ = std::move(next);
  return {};
}

std::optional<scpi::SavedSettings> StateDirectory::recall(int n) const {
  return memories_.at(static_cast<std::size_t>(n));
}

base::Result<void, std::string> StateDirectory::write(const scpi::Memories& memories) const {
  return statefiles::replace(*directory_, memoryPath(*directory_), scpi::memoryFileText(memories));
}

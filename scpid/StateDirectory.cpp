#include "scpid/StateDirectory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <utility>

namespace {

std::string systemError(const std::string& what) {
  std::string text = what;
  text += ": ";
  text += std::strerror(errno);
  return text;
}

// The whole of a file no longer than limit; nothing when it is not there. The problem says why it
// could not be read.
base::Result<std::optional<std::string>, std::string> readWhole(const std::string& path,
                                                                std::size_t limit) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    if (errno == ENOENT) {
      return std::optional<std::string>{};
    }
    return base::fail(systemError(std::string("cannot open ") + path));
  }
  std::string text;
  char chunk[16 * 1024];
  for (;;) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0) {
      const std::string problem = systemError(std::string("cannot read ") + path);
      ::close(fd);
      return base::fail(problem);
    }
    if (got == 0) {
      break;
    }
    text.append(chunk, static_cast<std::size_t>(got));
    if (text.size() > limit) {
      break;  // too long to be ours: the parser refuses it without the rest
    }
  }
  ::close(fd);
  return std::optional<std::string>(std::move(text));
}

std::string utcStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  ::gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
  return text;
}

bool writeAll(int fd, const std::string& text) {
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return false;
    }
    written += static_cast<std::size_t>(n);
  }
  return true;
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
  std::string path = *directory_;
  path += '/';
  path += MemoryFileName;
  const auto text = readWhole(path, scpi::MaxMemoryFileBytes);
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
  aside += utcStamp();
  std::string line = path;
  line += " is not a memories file (";
  line += read.problem();
  line += ")";
  if (::rename(path.c_str(), aside.c_str()) == 0) {
    line += std::string("; moved aside as ") + aside;
  } else {
    line += std::string("; ") + systemError("could not move it aside");
  }
  log_(line + "; serving with empty memories");
}

base::Result<void, std::string> StateDirectory::save(int n, const scpi::SavedSettings& settings) {
  scpi::Memories next = memories_;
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
  std::string path = *directory_;
  path += '/';
  path += MemoryFileName;
  std::string temporary = path;
  temporary += ".new-XXXXXX";
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) {
    return base::fail(systemError(std::string("cannot make a file in ") + *directory_));
  }
  const std::string text = scpi::memoryFileText(memories);
  if (!writeAll(fd, text) || ::fsync(fd) != 0) {
    const std::string problem = systemError(std::string("cannot write ") + temporary);
    ::close(fd);
    ::unlink(temporary.c_str());
    return base::fail(problem);
  }
  ::close(fd);
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    const std::string problem = systemError(std::string("cannot rename ") + temporary);
    ::unlink(temporary.c_str());
    return base::fail(problem);
  }
  // The rename itself reaches the disk with the directory's own flush.
  if (const int dir = ::open(directory_->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {};
}

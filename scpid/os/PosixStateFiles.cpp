/*
 * Reads a state file whole, replaces it in one step or renames it out of the way, with plain POSIX
 * calls. A replacement keeps a strict order: the temporary file is written and flushed, renamed
 * over the old one, and then the directory is flushed, so a failure before the rename leaves the
 * old file untouched. Problems are worded from errno, which is why the text is built before the
 * clean-up calls that may change it.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "scpid/os/StateFiles.h"

namespace statefiles {
namespace {

std::string systemError(const std::string& what) {
  std::string text = what;
  text += ": ";
  text += std::strerror(errno);
  return text;
}

// A write may take only part: if 4,096 of 10,000 bytes go, the next turn offers the remaining
// 5,904. Empty text succeeds without a write.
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

base::Result<std::optional<std::string>, std::string> readWhole(const std::string& path,
                                                                std::size_t limit) {
  // With O_NOFOLLOW a symbolic link at path is reported as an error, not followed.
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
    // Tested after a whole chunk is added: with a limit of 20,000 and full reads of 16,384, a long
    // file comes back as 32,768 bytes.
    if (text.size() > limit) {
      break;  // too long to be ours: the parser refuses it without the rest
    }
  }
  ::close(fd);
  return std::optional<std::string>(std::move(text));
}

base::Result<void, std::string> replace(const std::string& directory, const std::string& path,
                                        const std::string& text) {
  std::string temporary = path;
  temporary += ".new-XXXXXX";
  // Writes the name it chose over the X's in temporary, and makes the file readable and writable
  // by its owner alone, a mode that the rename carries over to path.
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) {
    return base::fail(systemError(std::string("cannot make a file in ") + directory));
  }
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
  if (const int dir = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {};
}

// An existing file at aside is replaced, as rename does.
base::Result<void, std::string> moveAside(const std::string& path, const std::string& aside) {
  if (::rename(path.c_str(), aside.c_str()) != 0) {
    return base::fail(systemError("could not move it aside"));
  }
  return {};
}

char separator() {
  return '/';
}

std::string utcStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
  return text;
}

}  // namespace statefiles

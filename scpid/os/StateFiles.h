// The state directory's file calls where the systems differ: POSIX (PosixStateFiles.cpp) and
// Windows (WindowsStateFiles.cpp, paths in UTF-8 turned to the system's wide ones). Each problem
// says what the system refused, in its words.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "base/Result.h"

namespace statefiles {

// The whole of a file no longer than limit (a longer one is cut just past it); nothing when it
// is not there.
base::Result<std::optional<std::string>, std::string> readWhole(const std::string& path,
                                                                std::size_t limit);
// Puts text in path atomically: a temporary file beside it, written and flushed to the disk, then
// moved over path, so a crash leaves the old file or the new one, never half of either.
base::Result<void, std::string> replace(const std::string& directory, const std::string& path,
                                        const std::string& text);
// Renames path to aside.
base::Result<void, std::string> moveAside(const std::string& path, const std::string& aside);
// "/" or "\\": what joins the directory and the file's name.
char separator();
// Now in UTC, "20270104T120000Z", for a file's name.
std::string utcStamp();

}  // namespace statefiles

// The memories of *SAV as a text file: a first line naming the format, then one block of lines for
// each memory that holds settings, in this order (a memory left out is empty):
//
//   tivolan-scpid memories 1
//   memory 3
//   source 1 output 1 waveform 1 frequency 440 mode SWE
//   sweep 1 start 100 stop 10000 points 11 spacing LIN dwell 0.01 direction UP count 1
//   list 1 frequencies 100,200 dwells 0.01
//   source 2 ...
//   sweep 2 ...
//   list 2 ...
//   end
//
// Numbers are written so that they read back exactly (shortest round trip, no locale); waveform
// is the control word of the report's waveform (panel's table), "-" an empty list. The file comes
// from the disk, which another program or a cut-off write may have spoiled: reading takes only a
// file that is exactly this, with every value within the bounds a client's SCPI is held to, and
// refuses the whole file otherwise, saying where.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "base/Result.h"
#include "scpi/SavedSettings.h"

namespace scpi {

using Memories = std::array<std::optional<SavedSettings>, MemoryCount>;

// The largest file read: ten memories of two thousand-point lists fit many times over.
inline constexpr std::size_t MaxMemoryFileBytes = 4 * 1024 * 1024;

std::string memoryFileText(const Memories& memories);
// The problem says which line is wrong and how.
base::Result<Memories, std::string> readMemoryFile(std::string_view text);

}  // namespace scpi

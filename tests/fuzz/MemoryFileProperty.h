// The daemon's memories file on arbitrary bytes, as a spoiled disk or another program may leave it.
//
// Whatever the bytes: nothing throws; a file that is read holds only settings within the bounds a
// client's SCPI is held to (frequencies the report carries, the panel's waveforms, sweep and list
// bounds); and what is read writes back as a file that reads back the same and writes back
// byte for byte the same.
//
// Input: the file's bytes.
#pragma once

#include <cstdint>
#include <span>

#include "tests/fuzz/Verdict.h"

namespace fuzz {

Verdict checkMemoryFile(std::span<const std::uint8_t> input);

}  // namespace fuzz

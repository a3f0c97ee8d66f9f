// The SCPI executor on arbitrary client lines, against a fake generator.
//
// Whatever the bytes: nothing throws; a response holds no newline (it would split into two
// answers); the error queue never holds more than its depth; and every report sent to the
// generator is one the panel could have sent: report ID 0, each generator's block exactly the
// block of its own settings (on/off, a waveform the panel knows, a frequency the report carries,
// the FREQ0 words of its tuning word), and every reserved byte 0.
//
// Input: the client's bytes, cut into lines at each newline.
#pragma once

#include <cstdint>
#include <span>

#include "tests/fuzz/Verdict.h"

namespace fuzz {

Verdict checkScpiLines(std::span<const std::uint8_t> input);

}  // namespace fuzz

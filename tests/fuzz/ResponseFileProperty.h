// The reader of saved responses (our CSV and .frd) on arbitrary bytes.
//
// Whatever the bytes: nothing throws; a file that is read holds finite figures only, as many
// steps as its comment lines say, numbered from 1, at frequencies above 0 and below half its
// rate that move one way (up, for .frd); written again as its kind and read back it gives the
// same steps, figure for figure, and the same delay; and both plots draw it.
//
// Input: the file's bytes.
#pragma once

#include <cstdint>
#include <span>

#include "tests/fuzz/Verdict.h"

namespace fuzz {

Verdict checkResponseFile(std::span<const std::uint8_t> input);

}  // namespace fuzz

// The frequency conversions and EncodeGenBlock on arbitrary double bit patterns.
//
// Conversions: each gives the low 32 bits of the x87 reference's integer and throws
// InvalidOperationError exactly where that integer does not exist. EncodeGenBlock: either the
// block carries the enable byte, the control word, exactly the value's millihertz and the register
// words of its truncated tuning word, and nothing else of the report changes; or the millihertz
// value is outside the report's unsigned 32-bit field (NaN and infinities included), it is refused
// as ReportProblem::FrequencyOutOfRange and no byte of HidOutReport changes. A generator number
// other than 1 or 2 raises std::out_of_range, again without a changed byte.
//
// Input: a flags byte (bits 0-1 the generator number 0..3, bit 2 the "active" box), the control
// word, the frequency's 8 bytes, then bytes that fill HidOutReport beforehand.
#pragma once

#include <cstdint>
#include <span>

#include "tests/fuzz/Verdict.h"

namespace fuzz {

Verdict checkFrequencyEncoding(std::span<const std::uint8_t> input);

}  // namespace fuzz

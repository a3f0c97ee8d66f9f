// The report-descriptor parser on arbitrary bytes: it never reads outside the descriptor (the
// sanitizers watch that), every layout it accepts is one a device could really have, and an item
// that carries nothing about report lengths, or a Push ... Pop around other sizes, slipped in
// between two items, changes nothing.
#pragma once

#include <cstdint>
#include <span>

#include "tests/fuzz/Verdict.h"

namespace fuzz {

Verdict checkReportDescriptor(std::span<const std::uint8_t> descriptor);

}  // namespace fuzz

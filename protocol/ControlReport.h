// The 65-byte control report: encoding of a generator's block and decoding of an input report.
// Both work on the buffers they are given; the report buffers belong to whoever sends and
// receives them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "protocol/GenState.h"
#include "protocol/ReportLayout.h"

// Writes generator gen's block of HidOutReport and returns the dwFreq it wrote. A frequency
// whose rounded millihertz value is outside 0 .. 4 294 967 295 (or NaN/infinite) raises
// FrequencyRangeError before any byte is written, so the last report built stays whole; a value
// that rounds to 0 mHz, such as -0.0004 Hz, is carried as 0. A generator number other than 1 or 2
// raises std::out_of_range, also before any byte is written.
std::uint32_t EncodeGenBlock(TReportBuffer& HidOutReport, std::uint8_t gen, bool enabled,
                             std::uint16_t ctrlWord, double freqHz);
// The mirror after HidInReport: Enabled, CtrlWord, dwFreq and FreqHz of both generators come from
// the report, every other field stays as it was in GenState.
TGenStateArray DecodeInReport(const TReportBuffer& HidInReport, TGenStateArray GenState);

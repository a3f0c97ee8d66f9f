// The 65-byte control report: encoding of a generator's block and decoding of an input report.
// Both work on the buffers they are given; the report buffers belong to whoever sends and
// receives them. EncodeGenBlock is the one writer of a generator's settings into a report:
// the window's, tivolanctl's, the SCPI daemon's and the response measurement's reports all are
// built by it.
//
// The one way to fail in protocol/ (protocol/Errors.h): a value a user gives that the report
// cannot carry is a base::Result with a ReportProblem; a value that should have been checked
// before, or a generator number other than 1 or 2, is a broken invariant and throws.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/Result.h"
#include "protocol/Errors.h"
#include "protocol/GenState.h"
#include "protocol/ReportLayout.h"

// Writes generator gen's block of HidOutReport and gives the dwFreq it wrote. A frequency whose
// rounded millihertz value is outside 0 .. 4 294 967 295 (or NaN/infinite) is
// ReportProblem::FrequencyOutOfRange, and no byte is written, so the last report built stays
// whole; a value that rounds to 0 mHz, such as -0.0004 Hz, is carried as 0. A generator number
// other than 1 or 2 raises std::out_of_range, also before any byte is written.
base::Result<std::uint32_t, ReportProblem> EncodeGenBlock(TReportBuffer& HidOutReport,
                                                          std::uint8_t gen, bool enabled,
                                                          std::uint16_t ctrlWord, double freqHz);
// The mirror after HidInReport: Enabled, CtrlWord, dwFreq and FreqHz of both generators come from
// the report, every other field stays as it was in GenState.
TGenStateArray DecodeInReport(const TReportBuffer& HidInReport, TGenStateArray GenState);

// Frequency conversions for the generator's DDS chip (AD9833 family, 25 MHz master clock).
//
// The generator's firmware was tuned against an evaluation in x87 double-extended precision, so
// these conversions reproduce that evaluation bit for bit, but with exact integer arithmetic:
// the same bits come out whether or not the compiler's long double is the 80-bit format.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "protocol/GenState.h"

inline constexpr std::uint32_t DdsClockHz = 25'000'000;
inline constexpr std::uint32_t TuningWordScale = 1u << 28;  // one cycle of the phase accumulator
inline constexpr std::uint16_t Freq0WritePrefix = 0x4000;
inline constexpr std::uint16_t Phase0WritePrefix = 0xC000;
inline constexpr std::uint32_t MilliHzPerHz = 1000;

// The conversions throw InvalidOperationError (protocol/Errors.h) for a value no caller should
// pass: a user's frequency is checked with FrequencyFitsReport first.

// Frequency in Hz to millihertz: f * 1000 formed exactly, rounded half to even to a signed 64-bit
// integer, of which the low 32 bits are kept (5 000 000 Hz gives 705 032 704, -5 Hz 4 294 962 296).
// Throws InvalidOperationError when the integer does not fit a signed 64-bit integer (or NaN/inf).
std::uint32_t FreqToMilliHz(double freqHz);
// The whole integer FreqToMilliHz takes its low 32 bits from; empty exactly where FreqToMilliHz
// throws. Lets a caller see whether the 32 bits are the real value before it commits to them.
std::optional<std::int64_t> FreqToMilliHzUnwrapped(double freqHz);
// Tuning word f * 2^28 / DdsClockHz: the quotient rounded to a 64-bit significand, then to a
// double, then half to even to a signed 64-bit integer; low 32 bits. Same error as above.
std::uint32_t FreqToTuningWord(double freqHz);
// As FreqToTuningWord, but the double is truncated toward zero. This is the word the report
// carries.
std::uint32_t FreqToTuningWordTrunc(double freqHz);
// What the DDS really produces for a tuning word: tuningWord * 25 MHz / 2^28. Exact: the
// product stays below 2^53 and the division is by a power of two.
double TuningWordHz(std::uint32_t tuningWord);
// What the DDS really produces when a report carries hz: TuningWordHz of its truncated tuning
// word. Same error as above.
double synthesizedHz(double hz);
// The two FREQ0 register words of a tuning word, each low byte first; bits 28..31 are dropped.
std::array<std::uint8_t, 4> FreqRegBytes(std::uint32_t tuningWord);
// Sets GenState[gen].FreqReg to FreqRegBytes(tuningWord); gen is 1 or 2.
void StoreFreqRegister(TGenStateArray& GenState, std::uint8_t gen, std::uint32_t tuningWord);

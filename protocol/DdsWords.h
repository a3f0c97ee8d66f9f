// Frequency conversions for the generator's DDS chip (AD9833 family, 25 MHz master clock).
#pragma once

#include <array>
#include <cstdint>

inline constexpr std::uint32_t DdsClockHz = 25'000'000;
inline constexpr std::uint32_t TuningWordScale = 1u << 28;  // one cycle of the phase accumulator
inline constexpr std::uint16_t Freq0WritePrefix = 0x4000;
inline constexpr std::uint16_t Phase0WritePrefix = 0xC000;

// Frequency in Hz to millihertz, rounded half to even; keeps the low 32 bits of the integer.
// Throws InvalidOperationError when the integer does not fit a signed 64-bit integer (or NaN/inf).
std::uint32_t FreqToMilliHz(double freqHz);
// Tuning word f * 2^28 / DdsClockHz, rounded half to even; low 32 bits. Same error as above.
std::uint32_t FreqToTuningWord(double freqHz);
// Tuning word truncated toward zero; low 32 bits. Same error as above.
std::uint32_t FreqToTuningWordTrunc(double freqHz);
// The two FREQ0 register words of a tuning word, each low byte first; bits 28..31 are dropped.
std::array<std::uint8_t, 4> FreqRegBytes(std::uint32_t tuningWord);
// Sets GenState[gen].FreqReg to FreqRegBytes(tuningWord).
void StoreFreqRegister(std::uint8_t gen, std::uint32_t tuningWord);

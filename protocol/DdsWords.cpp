#include "protocol/DdsWords.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <optional>

#include "protocol/Errors.h"
#include "protocol/GenState.h"

namespace {

// The x87 evaluation these conversions reproduce works on a 64-bit significand.
constexpr int ExtendedSignificandBits = 64;
constexpr int DoubleSignificandBits = std::numeric_limits<double>::digits;  // 53
constexpr std::uint64_t ExtendedTopBit = std::uint64_t{1} << (ExtendedSignificandBits - 1);

// IEEE 754 binary64 fields.
constexpr int DoubleFractionBits = DoubleSignificandBits - 1;
constexpr std::uint64_t DoubleFractionMask = (std::uint64_t{1} << DoubleFractionBits) - 1;
constexpr int DoubleExponentMask = 0x7FF;  // all ones: infinity or NaN
constexpr int DoubleExponentBias = 1023;
// The exponent of a significand read as a whole number rather than as 1.fraction.
constexpr int DoubleIntegerExponentBias = DoubleExponentBias + DoubleFractionBits;

constexpr std::uint64_t Int64MaxMagnitude = std::numeric_limits<std::int64_t>::max();
constexpr std::uint64_t Int64MinMagnitude = Int64MaxMagnitude + 1;

// DdsClockHz is 2^6 * 5^8. Dividing by its power of two only moves the exponent, so the one real
// division is by the odd part.
constexpr int DdsClockTwos = std::countr_zero(DdsClockHz);
constexpr std::uint64_t DdsClockOddPart = DdsClockHz >> DdsClockTwos;
constexpr int TuningScaleTwos = std::countr_zero(TuningWordScale);
static_assert(std::has_single_bit(TuningWordScale), "the scale must be a power of two to be exact");
static_assert(DdsClockOddPart > 1 && DdsClockOddPart < (std::uint64_t{1} << 32),
              "the long division below needs an odd part in 3 .. 2^32");

// A double's exact value: ±significand * 2^exponent, significand below 2^64.
struct ExactValue {
  bool negative;
  std::uint64_t significand;
  int exponent;
};

// Reads a double's bits rather than its value, so every finite input is taken apart exactly and
// without a single floating-point operation. Empty for NaN and infinities.
std::optional<ExactValue> splitFinite(double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const bool negative = (bits >> 63) != 0;
  const int biasedExponent = static_cast<int>((bits >> DoubleFractionBits) & DoubleExponentMask);
  const std::uint64_t fraction = bits & DoubleFractionMask;
  if (biasedExponent == DoubleExponentMask) {
    return std::nullopt;
  }
  if (biasedExponent == 0) {  // zero or subnormal: no hidden bit
    return ExactValue{negative, fraction, 1 - DoubleIntegerExponentBias};
  }
  return ExactValue{negative, fraction | (DoubleFractionMask + 1),
                    biasedExponent - DoubleIntegerExponentBias};
}

// value / 2^drop rounded to an integer, halves to the even neighbour; drop >= 1.
std::uint64_t shiftRightNearestEven(std::uint64_t value, int drop) {
  if (drop > ExtendedSignificandBits) {
    return 0;  // value < 2^64 <= 2^(drop - 1): below one half
  }
  if (drop == ExtendedSignificandBits) {
    return value > ExtendedTopBit ? 1 : 0;  // exactly one half goes to the even 0
  }
  const std::uint64_t kept = value >> drop;
  const std::uint64_t rest = value & ((std::uint64_t{1} << drop) - 1);
  const std::uint64_t half = std::uint64_t{1} << (drop - 1);
  const bool roundUp = rest > half || (rest == half && (kept & 1) != 0);
  return roundUp ? kept + 1 : kept;
}

enum class ToInteger { NearestEven, TowardZero };

// The signed 64-bit integer of an exact value, as the x87 store to a 64-bit integer makes it;
// empty where that store raises the invalid operation. Range-checked before any cast.
std::optional<std::int64_t> toInt64(const ExactValue& value, ToInteger rounding) {
  std::uint64_t magnitude = 0;
  if (value.exponent >= 0) {
    const bool overflows =
        value.significand != 0 &&
        (value.exponent >= ExtendedSignificandBits ||
         value.significand > (std::numeric_limits<std::uint64_t>::max() >> value.exponent));
    if (overflows) {
      return std::nullopt;
    }
    magnitude = value.significand << value.exponent;
  } else if (rounding == ToInteger::NearestEven) {
    magnitude = shiftRightNearestEven(value.significand, -value.exponent);
  } else {
    magnitude =
        -value.exponent >= ExtendedSignificandBits ? 0 : value.significand >> -value.exponent;
  }
  if (magnitude > (value.negative ? Int64MinMagnitude : Int64MaxMagnitude)) {
    return std::nullopt;
  }
  // Unsigned negation wraps, and the conversion to signed is modular: no overflow anywhere.
  return static_cast<std::int64_t>(value.negative ? 0 - magnitude : magnitude);
}

std::uint32_t lowBits(std::optional<std::int64_t> integer) {
  if (!integer) {
    throw InvalidOperationError();
  }
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(*integer));
}

struct QuotientAndRemainder {
  std::uint64_t quotient;
  std::uint64_t remainder;
};

// floor(numerator * 2^shift / Divisor) and its remainder, in 64-bit steps of at most 32 bits:
// the remainder stays below Divisor < 2^32, so each widened remainder fits. The caller keeps the
// final quotient below 2^64; every partial quotient is a prefix of it, so none overflows.
template <std::uint64_t Divisor>
QuotientAndRemainder divideShifted(std::uint64_t numerator, int shift) {
  std::uint64_t quotient = numerator / Divisor;
  std::uint64_t remainder = numerator % Divisor;
  while (shift > 0) {
    const int step = std::min(shift, 32);
    const std::uint64_t widened = remainder << step;
    quotient = (quotient << step) | (widened / Divisor);
    remainder = widened % Divisor;
    shift -= step;
  }
  return {quotient, remainder};
}

// The tuning-word quotient f * 2^28 / DdsClockHz exactly as the x87 evaluation leaves it in a
// double: the exact quotient rounded to a 64-bit significand, and that rounded again to 53 bits.
// The second rounding works on the first one's result, not on the exact quotient, because that
// is what decides the last bit of the tuning word.
ExactValue tuningQuotient(const ExactValue& freq) {
  if (freq.significand == 0) {
    return freq;
  }
  constexpr int divisorBits = std::bit_width(DdsClockOddPart);
  // With the numerator in [2^(62 + divisorBits), 2^(63 + divisorBits)) and the divisor strictly
  // inside [2^(divisorBits - 1), 2^divisorBits), the quotient lies in [2^62, 2^64).
  int shift = ExtendedSignificandBits + divisorBits - 1 -
              static_cast<int>(std::bit_width(freq.significand));
  auto [quotient, remainder] = divideShifted<DdsClockOddPart>(freq.significand, shift);
  if (quotient < ExtendedTopBit) {  // one bit short of a full 64-bit significand
    remainder <<= 1;
    const bool bit = remainder >= DdsClockOddPart;
    quotient = (quotient << 1) | (bit ? 1 : 0);
    remainder -= bit ? DdsClockOddPart : 0;
    ++shift;
  }
  // Round to 64 bits, halves to even. With an odd divisor and a 53-bit significand the exact
  // quotient is never a tie and never rounds up out of 64 bits; the rule is kept whole anyway,
  // so it stays right if the clock changes.
  std::uint64_t extended = quotient;
  const std::uint64_t twiceRemainder = remainder << 1;
  if (twiceRemainder > DdsClockOddPart ||
      (twiceRemainder == DdsClockOddPart && (quotient & 1) != 0)) {
    ++extended;
    if (extended == 0) {  // carried out of the top: 2^64 is 2^63 one binade up
      extended = ExtendedTopBit;
      --shift;
    }
  }
  // Round the 64-bit significand to a double's 53. A value beyond the double range would
  // overflow here on the x87; it cannot fit a 64-bit integer either, and toInt64 refuses it.
  // A quotient in the subnormal range would keep fewer bits, but its integer is 0 in any case.
  constexpr int droppedBits = ExtendedSignificandBits - DoubleSignificandBits;
  return ExactValue{freq.negative, shiftRightNearestEven(extended, droppedBits),
                    freq.exponent + TuningScaleTwos - DdsClockTwos - shift + droppedBits};
}

std::uint32_t tuningWord(double freqHz, ToInteger rounding) {
  const auto freq = splitFinite(freqHz);
  if (!freq) {
    throw InvalidOperationError();
  }
  return lowBits(toInt64(tuningQuotient(*freq), rounding));
}

}  // namespace

std::optional<std::int64_t> FreqToMilliHzUnwrapped(double freqHz) {
  const auto freq = splitFinite(freqHz);
  if (!freq) {
    return std::nullopt;
  }
  // A double's significand is below 2^53 and 1000 below 2^10, so the product is exact in 64 bits.
  static_assert(MilliHzPerHz < (1u << (ExtendedSignificandBits - 1 - DoubleSignificandBits)));
  return toInt64(ExactValue{freq->negative, freq->significand * MilliHzPerHz, freq->exponent},
                 ToInteger::NearestEven);
}

std::uint32_t FreqToMilliHz(double freqHz) {
  return lowBits(FreqToMilliHzUnwrapped(freqHz));
}

std::uint32_t FreqToTuningWord(double freqHz) {
  return tuningWord(freqHz, ToInteger::NearestEven);
}

std::uint32_t FreqToTuningWordTrunc(double freqHz) {
  return tuningWord(freqHz, ToInteger::TowardZero);
}

double TuningWordHz(std::uint32_t tuningWord) {
  return static_cast<double>(tuningWord) * DdsClockHz / TuningWordScale;
}

double synthesizedHz(double hz) {
  return TuningWordHz(FreqToTuningWordTrunc(hz));
}

std::array<std::uint8_t, 4> FreqRegBytes(std::uint32_t tuningWord) {
  // With B28 set, FREQ0 takes the 28-bit word as two 14-bit halves, least significant first, each
  // marked by the register's write prefix in its top two bits.
  constexpr int halfBits = 14;
  constexpr std::uint32_t halfMask = (1u << halfBits) - 1;
  const auto lsbWord = static_cast<std::uint16_t>(Freq0WritePrefix | (tuningWord & halfMask));
  const auto msbWord =
      static_cast<std::uint16_t>(Freq0WritePrefix | ((tuningWord >> halfBits) & halfMask));
  return {static_cast<std::uint8_t>(lsbWord & 0xFF), static_cast<std::uint8_t>(lsbWord >> 8),
          static_cast<std::uint8_t>(msbWord & 0xFF), static_cast<std::uint8_t>(msbWord >> 8)};
}

void StoreFreqRegister(TGenStateArray& GenState, std::uint8_t gen, std::uint32_t tuningWord) {
  GenState[gen].FreqReg = FreqRegBytes(tuningWord);
}

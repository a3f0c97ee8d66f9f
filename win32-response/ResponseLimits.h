// What the window lets a measurement ask for, the same in its fields and its command line: the
// capture's rate and what follows from it, the number of steps, the settling time and the series
// resistor.
#pragma once

namespace response_limits {

inline constexpr unsigned RateHz = 48000;
inline constexpr double LowestHz = 1.0;
inline constexpr double HighestHz = RateHz / 2.0 - 1;  // below the capture's Nyquist frequency
inline constexpr int MinSteps = 2;
inline constexpr int MaxSteps = 1000;
inline constexpr int MaxSettleMs = 10'000;
// The series resistor of an impedance measurement, in ohms.
inline constexpr double LowestSeriesOhms = 1.0;
inline constexpr double HighestSeriesOhms = 1e6;

}  // namespace response_limits

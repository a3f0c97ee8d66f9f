// What the phase's course over frequency says of time: a delay turns the phase by -360 f tau
// degrees, a straight line in f. Between two neighbouring steps the group delay is -dphi/domega;
// over the whole sweep a least-squares line through the unwrapped phase gives the delay of the
// path (its constant term takes up a polarity inversion or a filter's phase at 0 Hz).
//
// Unwrapping takes the phase from one step to the next the short way round, so the steps must
// lie close enough that the phase moves less than half a turn between them: for a delay tau,
// steps less than 1 / (2 tau) apart (2 kHz for 0.25 ms).
#pragma once

#include <optional>
#include <span>
#include <vector>

// The phases (degrees, each in (-180, 180]) made continuous: each the one before plus the
// difference between them brought into (-180, 180]. The first stays as it is.
std::vector<double> unwrappedPhases(std::span<const double> wrappedDeg);

// -dphi/domega between two steps, in milliseconds, the phase difference taken the short way
// round; none where the frequencies are the same.
std::optional<double> groupDelayMs(double hzBefore, double phaseBeforeDeg, double hz,
                                   double phaseDeg);

// The delay in milliseconds from the least-squares slope of unwrapped phase (degrees) against
// frequency (Hz); none for fewer than two steps or frequencies all alike.
std::optional<double> phaseSlopeDelayMs(std::span<const double> hz,
                                        std::span<const double> unwrappedDeg);

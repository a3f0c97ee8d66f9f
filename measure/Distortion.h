// The harmonic distortion at one step of a measurement: the level of each harmonic 2 to 9 of the
// fundamental below the capture's Nyquist frequency, THD from those that stand above the noise,
// and THD+N, everything but the fundamental in a stated band.
//
// How. The frequency is known (the step's, followed through the capture), and the capture holds
// whole periods of it: one least-squares fit of DC and of a cosine and a sine at f, 2f, ... Kf
// (HarmonicFit) gives each harmonic's amplitude and phase exactly for a periodic signal, with no
// window and no leakage between them. What the fundamental and DC leave, taken over the band
// ThdnLowHz to min(ThdnHighHz, ThdnHighOfRate x rate) (BandPower), over the fundamental's RMS is
// THD+N. What every fitted term leaves is the noise: spread evenly over the N/2 frequencies a
// block of N samples resolves, it gives one fitted sine the expected peak 2 sigma / sqrt(N): the
// noise floor, in dB below the fundamental. A harmonic counts where it stands CountedOverNoiseDb
// above that floor; one below is reported as below the noise and left out of THD.
//
// With a reference input the generator's own harmonics are measured on it, and the device's own
// are what the device's input carries less the generator's harmonics as the device passes them:
// own_k = dut_k - reference_k x G, where G = dut_1 / reference_1 is the device's complex gain at
// the fundamental. Taking the gain at f for the gain at k f is the limit: exact for a device flat
// over f to 9f (an attenuator, an amplifier, an inverting one too); where the device's gain or
// phase moves between f and k f (a filter, a delay) |reference_k| x |G(k f) - G(f)| of the
// generator's harmonic is left in the device's figure, so the generator's are given beside it.
// Only a generator harmonic above the reference's noise is taken away (taking away noise would
// add it); the device's floor then holds both inputs' noise.
//
// Limits: noise that is not white (hum, what aliased from above the Nyquist frequency, harmonics
// above the ninth) raises the floor as if it were; a harmonic within a frequency bin of the
// Nyquist frequency, or above it, is not measured; THD+N is the device's input as captured, the
// generator's distortion and noise included.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "measure/StepAnalysis.h"

inline constexpr int HighestHarmonic = 9;
// Noise alone fits a sine this far above the floor once in e^(10^1.2) (eight million) fits: a
// sweep of hundreds of harmonics counts none that is only noise.
inline constexpr double CountedOverNoiseDb = 12.0;
// THD+N's band: the audio band, below the capture's anti-aliasing filter's edge.
inline constexpr double ThdnLowHz = 20.0;
inline constexpr double ThdnHighHz = 20000.0;
inline constexpr double ThdnHighOfRate = 0.45;

struct HarmonicLevel {
  int order = 2;
  std::optional<double> dbc;  // against the fundamental; none: below the noise, not counted
};

struct HarmonicSet {
  // Orders 2 up to the highest below the Nyquist frequency (none when 2f is above it).
  std::vector<HarmonicLevel> harmonics;
  std::size_t counted = 0;
  std::optional<double> thdPercent;  // from the counted harmonics; none when none counted
  std::optional<double> thdDb;
  double noiseFloorDbc = 0.0;  // one fitted sine's worth of the noise
};

struct Distortion {
  // The device's own: with a reference, the generator's harmonics through the device taken away.
  HarmonicSet device;
  // The device's input as captured, the generator's harmonics included (the device's own, without
  // a reference).
  HarmonicSet measured;
  // With a reference: the generator's own, on the reference input.
  std::optional<HarmonicSet> generator;
  double thdnDb = 0.0;  // the measured input's, over the band below
  double thdnLowHz = ThdnLowHz;
  double thdnHighHz = ThdnHighHz;
};

// frequencyHz is the fundamental the capture carries (the step's measured frequency), the inputs
// as for analyseStep. None where an input that is measured holds no tone at all (digital silence).
std::optional<Distortion> analyseDistortion(std::span<const float> left,
                                            std::span<const float> right, ReferenceInput reference,
                                            double frequencyHz, double rateHz);

// THD+N's upper edge at a sample rate.
double thdnHighHz(double rateHz);

// A tone and its harmonics at one known frequency in a block of samples: one least-squares fit of
// a constant and of a cosine and a sine at each of f, 2f, ... Kf together. Over whole periods the
// terms are orthogonal, and each comes out as a fit of it alone would; fitted together they stay
// exact over any length, each term's leakage into the others solved away. A periodic signal made
// of those harmonics and a constant is reproduced exactly: what is left is everything else (noise,
// hum, harmonics above K, what aliased from above the Nyquist frequency).
#pragma once

#include <complex>
#include <cstddef>
#include <span>
#include <vector>

struct HarmonicFit {
  // phasors[k - 1] is harmonic k (phasors[0] the fundamental): it contributes
  // Re(phasor * exp(i 2 pi k f (n + origin))), so its magnitude is the peak, its argument the
  // phase.
  std::vector<std::complex<double>> phasors;
  double offset = 0.0;       // the DC the fit took out
  double residualRms = 0.0;  // what every fitted term leaves unexplained
};

// The highest order, up to maxOrder and at least 1, whose frequency lies a frequency bin of frames
// samples or more below the Nyquist frequency: a harmonic closer to it than that has no sine to
// speak of over the block, and one above it is no harmonic of the capture at all.
int highestOrderBelowNyquist(double cyclesPerSample, std::size_t frames, int maxOrder);

// exp(i 2 pi f (n + origin)) for each sample n of a block of frames: the fundamental's angle,
// computed once for every fit of the block's inputs. cyclesPerSample is the fundamental's
// frequency over the sample rate, in (0, 0.5); origin numbers the block's first sample, as in
// fitTone.
std::vector<std::complex<double>> fundamentalTurns(std::size_t frames, double cyclesPerSample,
                                                   double origin = 0.0);

// turns is fundamentalTurns of the samples' block, highestOrder what highestOrderBelowNyquist
// allows.
HarmonicFit fitHarmonics(std::span<const float> samples,
                         std::span<const std::complex<double>> turns, int highestOrder);

// The samples less the fit's offset and its harmonics 1 to upToOrder (at most the fitted ones):
// with upToOrder 1, everything but the fundamental and DC, the distortion and the noise.
std::vector<double> residualOf(std::span<const float> samples, const HarmonicFit& fit,
                               std::span<const std::complex<double>> turns, int upToOrder);

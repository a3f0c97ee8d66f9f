// The amplitude and phase of one known frequency in a block of samples: a least-squares fit of
// a cosine, a sine and a constant. Unlike a windowed DFT bin it has no leakage from the DC offset
// or the negative frequency, so it stays exact near 0 Hz and near half the sample rate.
#pragma once

#include <span>

struct ToneFit {
  double amplitude = 0.0;    // peak, in the samples' unit (1.0 is full scale)
  double phaseRad = 0.0;     // x[n] = amplitude * cos(2 pi f (n + origin) + phase) + offset
  double offset = 0.0;       // the DC the fit took out
  double residualRms = 0.0;  // what the fitted tone and offset leave unexplained
};

// cyclesPerSample is the frequency over the sample rate, in (0, 0.5). origin numbers the block's
// first sample, so fits of parts of one capture give comparable phases.
ToneFit fitTone(std::span<const float> samples, double cyclesPerSample, double origin = 0.0);

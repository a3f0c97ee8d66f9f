// A device under test made of arithmetic, for the generator's test wiring: a chain of stages,
// each a digital filter whose exact response is known, so a measurement of it can be checked
// against the curve it must find.
//   lowpass:FC[:Q]   second-order low-pass at FC Hz (Q 0.7071 by default: Butterworth)
//   highpass:FC[:Q]  second-order high-pass
//   bandpass:FC[:Q]  second-order band-pass, 0 dB at FC (Q 1 by default)
//   gain:DB          a gain in dB
//   delay:MS         a delay, rounded to whole samples
// Stages are separated by commas: "lowpass:1000,gain:-6,delay:0.5". The filters are the bilinear
// transforms of their analog prototypes (the audio EQ cookbook's), so near half the sample rate
// they part from the analog curve; what they must measure is their own exact response, which
// response() gives.
#pragma once

#include <complex>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/Result.h"

class SimulatedDut {
 public:
  // The chain for a description, or why it is not one.
  static base::Result<SimulatedDut, std::string> parse(std::string_view description,
                                                       unsigned rateHz);

  // Passes the samples through the chain, in place; the chain's state runs on between calls.
  void process(std::span<float> samples);
  // The chain's exact frequency response at hz.
  std::complex<double> response(double hz) const;

 private:
  struct Biquad {
    double b0, b1, b2, a1, a2;  // normalized: a0 = 1
    double z1 = 0.0;
    double z2 = 0.0;
  };
  struct Stage {
    std::optional<Biquad> biquad;
    double gain = 1.0;
    std::size_t delaySamples = 0;
    std::deque<float> line;
  };
  explicit SimulatedDut(unsigned rateHz) : rateHz_(rateHz) {}

  unsigned rateHz_;
  std::vector<Stage> stages_;
};

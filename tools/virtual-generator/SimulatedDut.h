// A device under test made of arithmetic, for the generator's test wiring: a chain of stages,
// each a digital filter whose exact response is known, so a measurement of it can be checked
// against the curve it must find.
//   lowpass:FC[:Q]   second-order low-pass at FC Hz (Q 0.7071 by default: Butterworth)
//   highpass:FC[:Q]  second-order high-pass
//   bandpass:FC[:Q]  second-order band-pass, 0 dB at FC (Q 1 by default)
//   gain:DB          a gain in dB
//   delay:MS         a delay, rounded to whole samples
//   curve:A2[:A3]    a memoryless output stage, y = x + A2 x^2 + A3 x^3: harmonic distortion.
//                    For x = A cos it makes a second harmonic of A2 A^2 / 2 and a third of
//                    A3 A^3 / 4, and its fundamental is A + 3 A3 A^3 / 4: response() gives its
//                    linear part (1), so a chain with A3 reads that much above it. Applied to the
//                    samples, what it makes above half the sample rate aliases, as in a converter
//                    that distorts after its filter.
// Stages are separated by commas: "lowpass:1000,gain:-6,delay:0.5". The filters are the bilinear
// transforms of their analog prototypes (the audio EQ cookbook's), so near half the sample rate
// they part from the analog curve; what they must measure is their own exact response, which
// response() gives.
#pragma once

#include <array>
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
    std::optional<std::array<double, 2>> curve;  // A2, A3
  };
  explicit SimulatedDut(unsigned rateHz) : rateHz_(rateHz) {}

  unsigned rateHz_;
  std::vector<Stage> stages_;
};

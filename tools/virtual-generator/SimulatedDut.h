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
//   speaker:R:RE:LE:FS:QMS:QES
//                    a loudspeaker (LoudspeakerModel.h: Re ohms, Le mH, resonance FS Hz, Qms, Qes)
//                    behind a series resistor of R ohms, fed at the resistor's far side: what
//                    comes out is the voltage across the loudspeaker, Z / (R + Z), exactly as
//                    the divider's bilinear transform gives it (impedance() says Z)
//   resistor:R:RD    a resistor of RD ohms behind R: RD / (R + RD) at every frequency
//   open             nothing behind the resistor: no current, the device's side carries the
//                    generator's side
//   short            a wire behind the resistor: nothing across it
//   noise:DBFS       white noise added, its RMS that of a sine at DBFS (against full scale 1.0),
//                    from a fixed seed: the same noise every run
// Stages are separated by commas: "lowpass:1000,gain:-6,delay:0.5". The filters are the bilinear
// transforms of their analog prototypes (the audio EQ cookbook's), so near half the sample rate
// they part from the analog curve; what they must measure is their own exact response, which
// response() gives.
#pragma once

#include <array>
#include <complex>
#include <cstdint>
#include <deque>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/Result.h"
#include "tools/virtual-generator/LoudspeakerModel.h"

class SimulatedDut {
 public:
  // The chain for a description, or why it is not one.
  static base::Result<SimulatedDut, std::string> parse(std::string_view description,
                                                       unsigned rateHz);

  // Passes the samples through the chain, in place; the chain's state runs on between calls.
  void process(std::span<float> samples);
  // The chain's exact frequency response at hz (a noise stage's linear part: 1).
  std::complex<double> response(double hz) const;

  // The impedance behind the series resistor of the chain's first speaker, resistor, open or
  // short stage, as the digital device has it at hz: none without such a stage; an open one is
  // infinite.
  std::optional<std::complex<double>> deviceImpedance(double hz) const;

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
    // A device behind a series resistor: its filter and what it is.
    std::optional<DividerFilter> divider;
    std::array<double, 3> dividerState{};
    std::optional<Loudspeaker> speaker;
    std::optional<double> resistorOhms;  // resistor:R:RD's RD
    bool open = false;
    bool shorted = false;
    double noiseRms = 0.0;
  };
  float nextNoise(double rms);
  explicit SimulatedDut(unsigned rateHz) : rateHz_(rateHz) {}

  unsigned rateHz_;
  std::vector<Stage> stages_;
  std::mt19937_64 noise_{NoiseSeed};
  static constexpr std::uint64_t NoiseSeed = 0x7469766f6c616eULL;
};

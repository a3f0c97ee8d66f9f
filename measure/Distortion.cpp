#include "measure/Distortion.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>

#include "measure/BandPower.h"
#include "measure/HarmonicFit.h"

namespace {

double dbOf(double ratio) {
  return 20.0 * std::log10(ratio);
}

double fromDb(double db) {
  return std::pow(10.0, db / 20.0);
}

// One input's fit, and the noise it leaves as one fitted sine's expected peak: white noise of
// variance sigma^2 puts 2 sigma^2 / N on each of a sine's two coefficients.
struct ChannelFit {
  HarmonicFit fit;
  double noisePeak = 0.0;
};

ChannelFit fitChannel(std::span<const float> samples, std::span<const std::complex<double>> turns,
                      int orders) {
  ChannelFit channel{fitHarmonics(samples, turns, orders), 0.0};
  channel.noisePeak = 2.0 * channel.fit.residualRms /
                      std::sqrt(static_cast<double>(std::max<std::size_t>(samples.size(), 1)));
  return channel;
}

// The levels of harmonics 2 and up (phasors[1] on) against the fundamental, each counted where it
// stands clear of the floor, and THD from the counted ones.
HarmonicSet setOf(const std::vector<std::complex<double>>& phasors, double noisePeak) {
  HarmonicSet set;
  const double fundamental = std::abs(phasors.front());
  set.noiseFloorDbc =
      noisePeak > 0.0 ? dbOf(noisePeak / fundamental) : -std::numeric_limits<double>::infinity();
  const double countedAbove = noisePeak * fromDb(CountedOverNoiseDb);
  double power = 0.0;
  for (std::size_t k = 1; k < phasors.size(); ++k) {
    HarmonicLevel level{static_cast<int>(k) + 1, std::nullopt};
    const double amplitude = std::abs(phasors[k]);
    // Above the floor, and above a fundamental that is itself no louder than the noise.
    if (amplitude > countedAbove && fundamental > countedAbove) {
      level.dbc = dbOf(amplitude / fundamental);
      power += amplitude * amplitude;
      ++set.counted;
    }
    set.harmonics.push_back(level);
  }
  if (set.counted > 0) {
    const double ratio = std::sqrt(power) / fundamental;
    set.thdPercent = 100.0 * ratio;
    set.thdDb = dbOf(ratio);
  }
  return set;
}

// Everything but DC and the fundamental in THD+N's band, over the fundamental's RMS.
double thdnDbOf(std::span<const float> samples, const HarmonicFit& fit,
                std::span<const std::complex<double>> turns, double rateHz) {
  const std::vector<double> rest = residualOf(samples, fit, turns, 1);
  const double power = bandPower(rest, ThdnLowHz / rateHz, thdnHighHz(rateHz) / rateHz);
  const double fundamentalRms = std::abs(fit.phasors.front()) / std::numbers::sqrt2;
  return 10.0 * std::log10(power / (fundamentalRms * fundamentalRms));
}

}  // namespace

double thdnHighHz(double rateHz) {
  return std::min(ThdnHighHz, ThdnHighOfRate * rateHz);
}

std::optional<Distortion> analyseDistortion(std::span<const float> left,
                                            std::span<const float> right, ReferenceInput reference,
                                            double frequencyHz, double rateHz) {
  const double cyclesPerSample = frequencyHz / rateHz;
  const auto dutSamples = reference == ReferenceInput::Left ? right : left;
  const auto turns = fundamentalTurns(dutSamples.size(), cyclesPerSample);
  const int orders = highestOrderBelowNyquist(cyclesPerSample, dutSamples.size(), HighestHarmonic);
  const ChannelFit dut = fitChannel(dutSamples, turns, orders);
  if (std::abs(dut.fit.phasors.front()) <= 0.0) {
    return std::nullopt;
  }
  Distortion distortion;
  distortion.thdnHighHz = thdnHighHz(rateHz);
  distortion.thdnDb = thdnDbOf(dutSamples, dut.fit, turns, rateHz);
  distortion.measured = setOf(dut.fit.phasors, dut.noisePeak);
  if (reference == ReferenceInput::None) {
    distortion.device = distortion.measured;
    return distortion;
  }
  const ChannelFit ref =
      fitChannel(reference == ReferenceInput::Left ? left : right, turns, orders);
  if (std::abs(ref.fit.phasors.front()) <= 0.0) {
    return std::nullopt;
  }
  distortion.generator = setOf(ref.fit.phasors, ref.noisePeak);
  // The device's gain at the fundamental stands in for its gain at every harmonic (the header).
  const std::complex<double> gain = dut.fit.phasors.front() / ref.fit.phasors.front();
  std::vector<std::complex<double>> own = dut.fit.phasors;
  for (std::size_t k = 1; k < own.size() && k < ref.fit.phasors.size(); ++k) {
    if (distortion.generator->harmonics[k - 1].dbc) {
      own[k] -= gain * ref.fit.phasors[k];
    }
  }
  const double ownNoise = std::hypot(dut.noisePeak, std::abs(gain) * ref.noisePeak);
  distortion.device = setOf(own, ownNoise);
  return distortion;
}

#include "tools/virtual-generator/SimulatedDut.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <numbers>

namespace {

constexpr double ButterworthQ = 0.70710678118654752;
constexpr double BandpassQ = 1.0;

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at - start));
    if (at == std::string_view::npos) {
      return parts;
    }
    start = at + 1;
  }
}

std::optional<double> number(std::string_view text) {
  double value = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
      !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

base::Result<SimulatedDut, std::string> SimulatedDut::parse(std::string_view description,
                                                            unsigned rateHz) {
  SimulatedDut dut(rateHz);
  for (const std::string_view stageText : split(description, ',')) {
    const auto fields = split(stageText, ':');
    const std::string_view kind = fields[0];
    std::vector<double> values;
    for (std::size_t i = 1; i < fields.size(); ++i) {
      const auto value = number(fields[i]);
      if (!value) {
        // Built by appending: GCC 12 warns (-Wrestrict, falsely) on '"\"" + text' at -O3.
        return base::fail(std::string("\"").append(fields[i]) + "\" in \"" +
                          std::string(stageText) + "\" is not a number");
      }
      values.push_back(*value);
    }
    Stage stage;
    if (kind == "lowpass" || kind == "highpass" || kind == "bandpass") {
      if (values.empty() || values.size() > 2 || values[0] <= 0.0 || values[0] >= rateHz / 2.0 ||
          (values.size() == 2 && values[1] <= 0.0)) {
        return base::fail(std::string("\"").append(stageText) + "\": " + std::string(kind) +
                          ":FC[:Q] with FC between 0 and half the sample rate and Q above 0");
      }
      const double q =
          values.size() == 2 ? values[1] : (kind == "bandpass" ? BandpassQ : ButterworthQ);
      const double w0 = 2.0 * std::numbers::pi * values[0] / rateHz;
      const double alpha = std::sin(w0) / (2.0 * q);
      const double c = std::cos(w0);
      const double a0 = 1.0 + alpha;
      double b0 = 0.0;
      double b1 = 0.0;
      double b2 = 0.0;
      if (kind == "lowpass") {
        b0 = (1.0 - c) / 2.0;
        b1 = 1.0 - c;
        b2 = b0;
      } else if (kind == "highpass") {
        b0 = (1.0 + c) / 2.0;
        b1 = -(1.0 + c);
        b2 = b0;
      } else {
        b0 = alpha;
        b2 = -alpha;
      }
      stage.biquad = Biquad{b0 / a0, b1 / a0, b2 / a0, -2.0 * c / a0, (1.0 - alpha) / a0};
    } else if (kind == "gain" && values.size() == 1) {
      stage.gain = std::pow(10.0, values[0] / 20.0);
    } else if (kind == "delay" && values.size() == 1 && values[0] >= 0.0 && values[0] <= 1000.0) {
      stage.delaySamples = static_cast<std::size_t>(std::llround(values[0] * rateHz / 1000.0));
      stage.line.assign(stage.delaySamples, 0.0f);
    } else if (kind == "speaker" && values.size() == 6) {
      const Loudspeaker speaker{values[1], values[2] / 1000.0, values[3], values[4], values[5]};
      if (values[0] <= 0.0 || speaker.reOhms <= 0.0 || speaker.leHenry < 0.0 ||
          speaker.fsHz <= 0.0 || speaker.fsHz >= rateHz / 2.0 || speaker.qms <= 0.0 ||
          speaker.qes <= 0.0) {
        return base::fail(std::string("\"").append(stageText) +
                          "\": speaker:R:RE:LE:FS:QMS:QES with R, RE, FS, QMS and QES above 0, "
                          "LE (mH) not below 0 and FS below half the sample rate");
      }
      stage.speaker = speaker;
      stage.divider = dividerFilter(speaker.numerator(), speaker.denominator(), values[0], rateHz);
    } else if (kind == "resistor" && values.size() == 2) {
      if (values[0] <= 0.0 || values[1] < 0.0) {
        return base::fail(std::string("\"").append(stageText) +
                          "\": resistor:R:RD with R above 0 and RD not below 0");
      }
      stage.resistorOhms = values[1];
      stage.divider =
          dividerFilter({values[1], 0.0, 0.0, 0.0}, {1.0, 0.0, 0.0, 0.0}, values[0], rateHz);
    } else if (kind == "open" && values.empty()) {
      stage.open = true;
    } else if (kind == "short" && values.empty()) {
      stage.shorted = true;
      stage.gain = 0.0;
    } else if (kind == "noise" && values.size() == 1 && values[0] <= 0.0) {
      stage.noiseRms = std::pow(10.0, values[0] / 20.0) / std::numbers::sqrt2;
    } else if (kind == "curve" && (values.size() == 1 || values.size() == 2)) {
      stage.curve = std::array<double, 2>{values[0], values.size() == 2 ? values[1] : 0.0};
    } else {
      return base::fail(std::string("\"").append(stageText) +
                        "\" is not lowpass:FC[:Q], highpass:FC[:Q], bandpass:FC[:Q], gain:DB, "
                        "delay:MS (up to 1000 ms), curve:A2[:A3], speaker:R:RE:LE:FS:QMS:QES, "
                        "resistor:R:RD, open, short or noise:DBFS (0 or below)");
    }
    dut.stages_.push_back(std::move(stage));
  }
  return dut;
}

void SimulatedDut::process(std::span<float> samples) {
  for (float& sample : samples) {
    double x = sample;
    for (Stage& stage : stages_) {
      if (stage.biquad) {
        // Transposed direct form II: one multiply-add chain a sample, well behaved in doubles.
        Biquad& f = *stage.biquad;
        const double y = f.b0 * x + f.z1;
        f.z1 = f.b1 * x - f.a1 * y + f.z2;
        f.z2 = f.b2 * x - f.a2 * y;
        x = y;
      } else if (stage.delaySamples > 0) {
        stage.line.push_back(static_cast<float>(x));
        x = stage.line.front();
        stage.line.pop_front();
      } else if (stage.curve) {
        const auto [a2, a3] = *stage.curve;
        x += a2 * x * x + a3 * x * x * x;
      } else if (stage.divider) {
        // Transposed direct form II of order 3.
        const auto& [b, a] = *stage.divider;
        auto& z = stage.dividerState;
        const double y = b[0] * x + z[0];
        z[0] = b[1] * x - a[1] * y + z[1];
        z[1] = b[2] * x - a[2] * y + z[2];
        z[2] = b[3] * x - a[3] * y;
        x = y;
      } else if (stage.noiseRms > 0.0) {
        x += nextNoise(stage.noiseRms);
      } else {
        x *= stage.gain;
      }
    }
    sample = static_cast<float>(x);
  }
}

std::complex<double> SimulatedDut::response(double hz) const {
  const double w = 2.0 * std::numbers::pi * hz / rateHz_;
  const std::complex<double> z1 = std::polar(1.0, -w);  // z^-1 on the unit circle
  std::complex<double> h = 1.0;
  for (const Stage& stage : stages_) {
    if (stage.biquad) {
      const Biquad& f = *stage.biquad;
      h *= (f.b0 + f.b1 * z1 + f.b2 * z1 * z1) / (1.0 + f.a1 * z1 + f.a2 * z1 * z1);
    } else if (stage.delaySamples > 0) {
      h *= std::polar(1.0, -w * static_cast<double>(stage.delaySamples));
    } else if (stage.divider) {
      const auto& [b, a] = *stage.divider;
      std::complex<double> num = 0.0;
      std::complex<double> den = 0.0;
      std::complex<double> power = 1.0;
      for (std::size_t i = 0; i < b.size(); ++i) {
        num += b[i] * power;
        den += a[i] * power;
        power *= z1;
      }
      h *= num / den;
    } else if (stage.noiseRms > 0.0) {
      // Noise adds; it does not scale.
    } else {
      h *= stage.gain;  // 1 for a curve: its linear part
    }
  }
  return h;
}

std::optional<std::complex<double>> SimulatedDut::deviceImpedance(double hz) const {
  for (const Stage& stage : stages_) {
    if (stage.speaker) {
      // The bilinear transform's frequency: the digital device at hz is the analog one there.
      const double analogHz = bilinearAnalogHz(hz, rateHz_);
      return stage.speaker->impedance({0.0, 2.0 * std::numbers::pi * analogHz});
    }
    if (stage.resistorOhms) {
      return *stage.resistorOhms;
    }
    if (stage.open) {
      return std::numeric_limits<double>::infinity();
    }
    if (stage.shorted) {
      return 0.0;
    }
  }
  return std::nullopt;
}

// Gaussian by Box and Muller over the standard engine, whose sequence the C++ standard fixes: the
// same noise on every library.
float SimulatedDut::nextNoise(double rms) {
  constexpr double Scale = 1.0 / 18446744073709551616.0;  // 2^-64
  const double u1 = (static_cast<double>(noise_()) + 1.0) * Scale;
  const double u2 = static_cast<double>(noise_()) * Scale;
  return static_cast<float>(rms * std::sqrt(-2.0 * std::log(u1)) *
                            std::cos(2.0 * std::numbers::pi * u2));
}

#include "tools/virtual-generator/SimulatedDut.h"

#include <charconv>
#include <cmath>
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
    } else if (kind == "curve" && (values.size() == 1 || values.size() == 2)) {
      stage.curve = std::array<double, 2>{values[0], values.size() == 2 ? values[1] : 0.0};
    } else {
      return base::fail(std::string("\"").append(stageText) +
                        "\" is not lowpass:FC[:Q], highpass:FC[:Q], bandpass:FC[:Q], gain:DB, "
                        "delay:MS (up to 1000 ms) or curve:A2[:A3]");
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
    } else {
      h *= stage.gain;  // 1 for a curve: its linear part
    }
  }
  return h;
}

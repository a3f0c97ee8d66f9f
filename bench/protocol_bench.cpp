// One control change encodes both generator blocks; one input report is decoded into the mirror.
#include <benchmark/benchmark.h>

#include <array>
#include <cstddef>
#include <cstdint>

#include "protocol/ControlReport.h"
#include "protocol/DdsWords.h"
#include "protocol/GenState.h"

namespace {

// Frequencies a user can type, so every iteration converts a different value.
constexpr std::array<double, 8> FieldFrequencies = {0.1,    1.0,       440.0,     1000.0,
                                                    2000.0, 195'312.5, 654'321.7, 999'999.9};

void ReportRoundTrip(benchmark::State& state) {
  TGenStateArray GenState = InitGeneratorState();
  TReportBuffer HidOutReport{};
  std::size_t i = 0;
  for (auto _ : state) {
    const double freqHz = FieldFrequencies[i % FieldFrequencies.size()];
    ++i;
    benchmark::DoNotOptimize(EncodeGenBlock(HidOutReport, 1, true, cwSine, freqHz));
    benchmark::DoNotOptimize(EncodeGenBlock(HidOutReport, 2, false, cwSquare, freqHz * 0.5));
    const TReportBuffer HidInReport = HidOutReport;
    GenState = DecodeInReport(HidInReport, GenState);
    benchmark::DoNotOptimize(GenState[1].FreqHz);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel("encode both blocks + decode one input report");
}
BENCHMARK(ReportRoundTrip);

template <std::uint32_t (*Convert)(double)>
void Conversion(benchmark::State& state) {
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(Convert(FieldFrequencies[i % FieldFrequencies.size()]));
    ++i;
  }
}
BENCHMARK(Conversion<FreqToMilliHz>)->Name("FreqToMilliHz");
BENCHMARK(Conversion<FreqToTuningWordTrunc>)->Name("FreqToTuningWordTrunc");

}  // namespace

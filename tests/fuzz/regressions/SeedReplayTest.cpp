// Every committed seed of the Qt-free fuzz targets still satisfies its property. The fuzzers start
// from these seeds, so a seed that breaks its property would stop a fuzz run at once; here the same
// break shows up in the normal build, with the seed's name.
#include <gtest/gtest.h>

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "tests/fuzz/FrequencyEncodingProperty.h"
#include "tests/fuzz/ReceiveHarness.h"
#include "tests/fuzz/ReportDescriptorProperty.h"
#include "tests/fuzz/X87Reference.h"
#include "tests/fuzz/regressions/SeedFiles.h"

namespace fuzz {
namespace {

void replaySeeds(const std::string& target,
                 const std::function<Verdict(std::span<const std::uint8_t>)>& check) {
  const std::vector<SeedFile> seeds = seedFiles(target);
  ASSERT_FALSE(seeds.empty()) << "no seeds in corpus/" << target;
  for (const SeedFile& seed : seeds) {
    EXPECT_EQ(check(seed.bytes), "") << "corpus/" << target << "/" << seed.name;
  }
}

TEST(SeedReplay, ReportDescriptor) {
  replaySeeds("report_descriptor", checkReportDescriptor);
}

TEST(SeedReplay, FrequencyEncoding) {
  if constexpr (!HasX87LongDouble) {
    GTEST_SKIP() << "the reference needs the x87's 64-bit long double";
  }
  replaySeeds("frequency_encoding", checkFrequencyEncoding);
}

TEST(SeedReplay, ReceiveHandler) {
  ReceiveHarness harness;
  replaySeeds("receive_handler",
              [&](std::span<const std::uint8_t> input) { return harness.check(input); });
}

}  // namespace
}  // namespace fuzz

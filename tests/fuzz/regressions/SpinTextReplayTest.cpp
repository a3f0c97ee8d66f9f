// The float spin edit's fuzz property on the committed seeds and on every input that once broke it.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "tests/fuzz/SpinTextHarness.h"
#include "tests/fuzz/regressions/SeedFiles.h"

namespace fuzz {
namespace {

// The harness's first byte picks the user's locale.
enum LocaleByte : std::uint8_t { C = 0, EnUs = 1, FrFr = 2, DeDe = 3 };

struct Regression {
  const char* name;
  LocaleByte locale;
  const char* text;
};

void PrintTo(const Regression& regression, std::ostream* os) {
  *os << regression.name;
}

std::vector<std::uint8_t> inputOf(const Regression& regression) {
  std::vector<std::uint8_t> input{regression.locale};
  const std::string text = regression.text;
  input.insert(input.end(), text.begin(), text.end());
  return input;
}

// Found by fuzz_spin_text: QLocale reads "inf" and "nan" in any case, with a sign and blanks
// around them, as numbers, and FloatValue() passed the infinity or NaN on instead of 0.0. Typing
// cannot produce such a text (the field takes digits, signs and the separator only), but
// setFloatValue(infinity) writes "inf".
const Regression Regressions[] = {
    {"InfinityInGerman", DeDe, "inf"},
    {"CapitalInfinityInC", C, "INF"},
    {"SignedInfinityWithBlanksInEnglish", EnUs, " -inf "},
    {"NanInFrench", FrFr, "nan"},
    {"MixedCaseNanInGerman", DeDe, "NaN"},
};

class SpinTextRegression : public ::testing::TestWithParam<Regression> {};

TEST_P(SpinTextRegression, FoundInputHolds) {
  SpinTextHarness harness;
  EXPECT_EQ(harness.check(inputOf(GetParam())), "");
}

INSTANTIATE_TEST_SUITE_P(Fuzz, SpinTextRegression, ::testing::ValuesIn(Regressions),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SpinTextSeedReplay, EverySeedHolds) {
  SpinTextHarness harness;
  const std::vector<SeedFile> seeds = seedFiles("spin_text");
  ASSERT_FALSE(seeds.empty()) << "no seeds in corpus/spin_text";
  for (const SeedFile& seed : seeds) {
    EXPECT_EQ(harness.check(seed.bytes), "") << "corpus/spin_text/" << seed.name;
  }
}

}  // namespace
}  // namespace fuzz

// Every committed seed of the SCPI parser's fuzz target still satisfies its property, in every
// build that has the SCPI parser.
#include <gtest/gtest.h>

#include <vector>

#include "tests/fuzz/ScpiLineProperty.h"
#include "tests/fuzz/regressions/SeedFiles.h"

namespace fuzz {
namespace {

TEST(SeedReplay, ScpiLine) {
  const std::vector<SeedFile> seeds = seedFiles("scpi_line");
  ASSERT_FALSE(seeds.empty()) << "no seeds in corpus/scpi_line";
  for (const SeedFile& seed : seeds) {
    EXPECT_EQ(checkScpiLines(seed.bytes), "") << "corpus/scpi_line/" << seed.name;
  }
}

}  // namespace
}  // namespace fuzz

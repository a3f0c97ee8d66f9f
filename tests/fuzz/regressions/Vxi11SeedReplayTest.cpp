// Every committed seed of the VXI-11 records' fuzz target still satisfies its property.
#include <gtest/gtest.h>

#include <vector>

#include "tests/fuzz/Vxi11RecordProperty.h"
#include "tests/fuzz/regressions/SeedFiles.h"

namespace fuzz {
namespace {

TEST(SeedReplay, Vxi11Records) {
  const std::vector<SeedFile> seeds = seedFiles("vxi11_records");
  ASSERT_FALSE(seeds.empty()) << "no seeds in corpus/vxi11_records";
  for (const SeedFile& seed : seeds) {
    EXPECT_EQ(checkVxi11Records(seed.bytes), "") << "corpus/vxi11_records/" << seed.name;
  }
}

}  // namespace
}  // namespace fuzz

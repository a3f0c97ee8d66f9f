// Every committed seed of the memories file's fuzz target still satisfies its property.
#include <gtest/gtest.h>

#include <vector>

#include "tests/fuzz/MemoryFileProperty.h"
#include "tests/fuzz/regressions/SeedFiles.h"

namespace fuzz {
namespace {

TEST(SeedReplay, MemoryFile) {
  const std::vector<SeedFile> seeds = seedFiles("memory_file");
  ASSERT_FALSE(seeds.empty()) << "no seeds in corpus/memory_file";
  for (const SeedFile& seed : seeds) {
    EXPECT_EQ(checkMemoryFile(seed.bytes), "") << "corpus/memory_file/" << seed.name;
  }
}

}  // namespace
}  // namespace fuzz

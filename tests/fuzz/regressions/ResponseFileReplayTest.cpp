// Every committed seed of the saved-response reader's fuzz target still satisfies its property,
// and the seeds that are whole files of ours ("whole-...") are read.
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "response/ResponseFiles.h"
#include "tests/fuzz/ResponseFileProperty.h"
#include "tests/fuzz/regressions/SeedFiles.h"

namespace fuzz {
namespace {

TEST(SeedReplay, ResponseFile) {
  const std::vector<SeedFile> seeds = seedFiles("response_file");
  ASSERT_FALSE(seeds.empty()) << "no seeds in corpus/response_file";
  for (const SeedFile& seed : seeds) {
    SCOPED_TRACE("corpus/response_file/" + seed.name);
    EXPECT_EQ(checkResponseFile(seed.bytes), "");
    if (seed.name.starts_with("whole-")) {
      const auto read = readResponseFile(
          std::string_view(reinterpret_cast<const char*>(seed.bytes.data()), seed.bytes.size()));
      EXPECT_TRUE(read) << read.problem().line << ": " << read.problem().message;
    }
  }
}

}  // namespace
}  // namespace fuzz

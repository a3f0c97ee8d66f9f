// The committed seeds of a fuzz target, corpus/<target>/, read back for the replay tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fuzz {

struct SeedFile {
  std::string name;
  std::vector<std::uint8_t> bytes;
};

// In name order; empty when the folder is missing, which the callers treat as a failure.
inline std::vector<SeedFile> seedFiles(const std::string& target) {
  const std::filesystem::path folder = std::filesystem::path(TIVOLAN_FUZZ_CORPUS_DIR) / target;
  std::vector<SeedFile> seeds;
  if (!std::filesystem::is_directory(folder)) {
    return seeds;
  }
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (!entry.is_regular_file()) {
      continue;
    }
    std::ifstream file(entry.path(), std::ios::binary);
    seeds.push_back({entry.path().filename().string(),
                     {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()}});
  }
  std::sort(seeds.begin(), seeds.end(),
            [](const SeedFile& a, const SeedFile& b) { return a.name < b.name; });
  return seeds;
}

}  // namespace fuzz

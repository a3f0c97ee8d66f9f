/*
 * Checks that reachesFullScale reports a capture holding a sample at or close to full scale, of
 * either sign, and stays false for captures that are merely loud, quiet or empty.
 */
#include "measure/FullScale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/measure/SyntheticCapture.h"

namespace {

constexpr double Rate = 48000.0;
constexpr std::size_t Frames = 4800;

std::vector<float> clippedAt(std::vector<float> samples, float limit) {
  for (float& sample : samples) {
    sample = std::clamp(sample, -limit, limit);
  }
  return samples;
}

TEST(FullScale, TellsAClippedCaptureFromAFullOne) {
  const auto loud = synthesize({+3.0, 0.0, 1000.0}, Rate, Frames, 1);  // 1.41 peak
  struct Case {
    std::string name;
    std::vector<float> samples;
    bool clipped;
  };
  // The cases place the limit between 0.989, the peak of a -0.1 dBFS sine, and 32767 / 32768. The
  // offset sine peaks at 0.944 + 0.06 = 1.004, so the sample value counts and not the tone's
  // level.
  const Case cases[] = {
      {"a -0.1 dBFS sine", synthesize({-0.1, 0.0, 1000.0}, Rate, Frames, 1), false},
      {"a -6 dBFS sine with noise", synthesize({-6.0, 0.0, 997.0, 0.0, 40.0}, Rate, Frames, 2),
       false},
      {"silence", std::vector<float>(Frames, 0.0f), false},
      {"a +3 dBFS sine flattened by a 16-bit card", clippedAt(loud, 32767.0f / 32768.0f), true},
      {"the same, only its negative peaks reaching -1.0", clippedAt(loud, 1.0f), true},
      {"a float capture beyond full scale", loud, true},
      {"a -0.5 dBFS sine offset up to the limit",
       synthesize({-0.5, 0.0, 1000.0, 0.06}, Rate, Frames, 3), true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(reachesFullScale(c.samples), c.clipped) << c.name;
  }
}

TEST(FullScale, OneSampleAtTheLimitIsEnough) {
  std::vector<float> samples(Frames, 0.25f);
  EXPECT_FALSE(reachesFullScale(samples));
  samples[Frames / 2] = -0.9995f;
  EXPECT_TRUE(reachesFullScale(samples));
  // NaN must count as reaching the limit. Comparisons with NaN are false, so a plain "magnitude at
  // least the limit" test would let it pass as a good sample.
  samples[Frames / 2] = std::numeric_limits<float>::quiet_NaN();
  EXPECT_TRUE(reachesFullScale(samples));
  EXPECT_FALSE(reachesFullScale({}));
}

}  // namespace

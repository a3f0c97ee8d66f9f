// tivolanctl's names of the waveforms, over protocol/'s one table of them.
#include "cli/WaveformNames.h"

#include <gtest/gtest.h>

#include <string>

#include "protocol/GenState.h"

namespace {

TEST(WaveformNames, WaveformNamesAndWordsGoBothWays) {
  for (const auto word : {cwSine, cwTriangle, cwSquare}) {
    const std::string name(waveformName(word));
    EXPECT_FALSE(name.empty());
    EXPECT_EQ(waveformWord(name), word) << name;
  }
  EXPECT_TRUE(waveformName(0x1234).empty());
  EXPECT_FALSE(waveformWord("cosine"));
  EXPECT_FALSE(waveformWord("Sine")) << "names are the lower-case ones the tool prints";
}

}  // namespace

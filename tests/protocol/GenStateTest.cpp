#include "protocol/GenState.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>

#include "protocol/DdsWords.h"
#include "tests/protocol/GenStatePrinter.h"

namespace {

const TGenState StartUpState = {
    .Enabled = true,
    .CtrlWord = 0x2000,
    .FreqHz = 1000.0,
    .dwFreq = 1'000'000,
    .TuningWord = 10'737,
    .FreqReg = {0xF1, 0x69, 0x00, 0x40},
    .PhaseDeg = 0.0,
    .PhaseCount = 0,
    .PhaseWord = 0xC000,
    .LevelDbu = 0.0,
};

// Every field different from its start-up value, so a field that start-up forgets shows.
const TGenState DirtyState = {
    .Enabled = false,
    .CtrlWord = 0x1234,
    .FreqHz = -7.5,
    .dwFreq = 99,
    .TuningWord = 0xDEADBEEF,
    .FreqReg = {1, 2, 3, 4},
    .PhaseDeg = 45.0,
    .PhaseCount = -3,
    .PhaseWord = 0x1111,
    .LevelDbu = -6.0,
};

TEST(InitGeneratorState, SetsStartUpValuesOverAnyPreviousState) {
  TGenStateArray GenState;
  GenState[1] = DirtyState;
  GenState[2] = DirtyState;

  GenState = InitGeneratorState();

  EXPECT_EQ(GenState[1], StartUpState);
  EXPECT_EQ(GenState[2], StartUpState);
}

TEST(InitGeneratorState, TuningWordIsTheRoundedWordOfTheStartFrequency) {
  const TGenStateArray GenState = InitGeneratorState();

  EXPECT_EQ(GenState[1].TuningWord, FreqToTuningWord(GenState[1].FreqHz));
  EXPECT_EQ(GenState[1].FreqReg, FreqRegBytes(GenState[1].TuningWord));
}

TEST(GenStateArray, IsIndexedByGeneratorNumber) {
  TGenStateArray GenState = InitGeneratorState();
  GenState[2].CtrlWord = cwSquare;

  EXPECT_EQ(GenState[1].CtrlWord, cwSine);
  EXPECT_EQ(GenState[2].CtrlWord, cwSquare);
  EXPECT_THROW(GenState[0], std::out_of_range);
  EXPECT_THROW(GenState[3], std::out_of_range);
}

TEST(StoreFreqRegister, ChangesOnlyTheRegisterBytesOfItsGenerator) {
  struct Case {
    const char* name;
    std::uint8_t gen;
  };
  const Case cases[] = {{"Generator1", 1}, {"Generator2", 2}};
  // 0x0ABCDEF: LSB word 0x4DEF, MSB word 0x42AF.
  const std::uint32_t tuningWord = 0x0ABCDEF;
  const std::array<std::uint8_t, 4> expectedBytes = {0xEF, 0x4D, 0xAF, 0x42};

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TGenStateArray GenState;
    GenState[1] = DirtyState;
    GenState[2] = DirtyState;
    TGenState expected = DirtyState;
    expected.FreqReg = expectedBytes;

    StoreFreqRegister(GenState, c.gen, tuningWord);

    EXPECT_EQ(GenState[c.gen], expected);
    EXPECT_EQ(GenState[3 - c.gen], DirtyState);
  }
}

}  // namespace

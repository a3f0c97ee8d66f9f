// The memories file: what is written reads back exactly, and anything that is not exactly such a
// file (cut off anywhere, garbage, values out of their bounds) is refused whole, saying where.
#include "scpi/MemoryFile.h"

#include <gtest/gtest.h>

#include <string>

namespace scpi {
namespace {

// Takes memories through memoryFileText() and readMemoryFile() and back, then feeds the reader
// damaged texts and checks that it reports a problem. sample() supplies settings that are hard to
// keep exactly or lie on a bound. The refusal cases edit the text written from it by searching for
// its values, so a value changed here must be changed in those searches too.
SavedSettings sample() {
  SavedSettings settings;
  settings.generators[1] = {true, cwTriangle, 1234.5675};
  settings.generators[2] = {false, cwSquare, 0.1};
  StepSetup& one = settings.steps[0];
  one.mode = FrequencyMode::Sweep;
  // 100000 points and a dwell of 0.001 are still accepted; the refusal cases below step just past
  // them with 100001 and 0.0009.
  one.sweep = {20.0, 20000.0, 100000, SweepSpacing::Logarithmic, 0.001, true, 10000};
  StepSetup& two = settings.steps[1];
  two.mode = FrequencyMode::List;
  // 4294967.295 Hz is 4294967295 mHz, the largest 32-bit number. 1.0 / 3.0 has no finite decimal
  // form, so it comes back equal only if enough digits are written.
  two.list = {{0.0, 4294967.295, 1.0 / 3.0}, {0.001, 3600.0, 0.1}};
  return settings;
}

TEST(MemoryFile, WhatIsWrittenReadsBackExactly) {
  Memories memories;
  // The first and last memories are filled and those between left empty, so the numbers in the
  // file must be kept, not just the order.
  memories[0] = sample();
  memories[9] = SavedSettings{};
  memories[9]->generators[1] = panelStartupSettings(1);
  memories[9]->generators[2] = panelStartupSettings(2);
  const std::string text = memoryFileText(memories);
  const auto read = readMemoryFile(text);
  ASSERT_TRUE(read.ok()) << read.problem();
  for (int n = 0; n < MemoryCount; ++n) {
    EXPECT_EQ(read->at(n).has_value(), memories.at(n).has_value()) << n;
    if (memories.at(n)) {
      EXPECT_TRUE(*read->at(n) == *memories.at(n)) << "memory " << n;
    }
  }
  // Writing again what was read compares the two without relying on operator==.
  EXPECT_EQ(memoryFileText(*read), text);
  // A file holding no memories is valid, unlike a text of no bytes, which is refused below as cut
  // off.
  const auto empty = readMemoryFile(memoryFileText(Memories{}));
  ASSERT_TRUE(empty.ok());
  for (const auto& memory : *empty) {
    EXPECT_FALSE(memory.has_value());
  }
}

// However a write was cut short, what is left is not taken for memories.
TEST(MemoryFile, EveryCutOffFileIsRefused) {
  Memories memories;
  memories[2] = sample();
  // With two memories, some cuts fall between complete ones; what is left then has whole lines
  // only and must still be refused.
  memories[5] = sample();
  const std::string text = memoryFileText(memories);
  for (std::size_t length = 0; length < text.size(); ++length) {
    EXPECT_FALSE(readMemoryFile(text.substr(0, length)).ok()) << "cut at byte " << length;
  }
}

TEST(MemoryFile, RefusesAnyFileThatIsNotExactlyMemoriesSayingWhere) {
  Memories memories;
  memories[3] = sample();
  const std::string good = memoryFileText(memories);
  // Changes the first match in a copy of the good text. The check names a search string that the
  // text no longer contains.
  const auto replaced = [&](std::string_view from, std::string_view to) {
    std::string text = good;
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
  };
  std::string tooMany = "frequencies 0";
  for (std::size_t i = 0; i < MaxListPoints; ++i) {
    tooMany += ",1";
  }
  // The replaced text ends in a comma, so this one joins the rest of the list: 0, then
  // MaxListPoints ones, then the two points left from sample().
  tooMany += ',';
  struct Case {
    const char* name;
    std::string text;
    std::string_view problem;
  };
  const Case cases[] = {
      {"empty", "", "cut off"},
      {"garbage",
       "\x7f"
       "ELF\x02\x01\n",
       "line 1"},
      {"another version", replaced("memories 1", "memories 2"), "line 1"},
      {"a memory past 9", replaced("memory 3", "memory 10"), "line 2"},
      {"a memory as a name", replaced("memory 3", "memory ../../etc/passwd"), "line 2"},
      {"memories out of order",
       [&] {
         // Renaming memory 1 to 7 puts it ahead of memory 4, while numbers have to rise through
         // the file.
         Memories two;
         two[1] = sample();
         two[4] = sample();
         std::string text = memoryFileText(two);
         const auto first = text.find("memory 1");
         return text.replace(first, 8, "memory 7");
       }(),
       "out of order"},
      {"output 2", replaced("output 1", "output 2"), "line 3"},
      {"an unknown waveform", replaced("waveform " + std::to_string(cwTriangle), "waveform 7"),
       "line 3"},
      {"a frequency past the report", replaced("frequency 1234.5675", "frequency 4294968"),
       "line 3"},
      {"a frequency as inf", replaced("frequency 1234.5675", "frequency inf"), "line 3"},
      {"a frequency as nan", replaced("frequency 1234.5675", "frequency nan"), "line 3"},
      {"a negative frequency", replaced("frequency 1234.5675", "frequency -1"), "line 3"},
      {"a frequency with junk", replaced("frequency 1234.5675", "frequency 12x"), "line 3"},
      {"an unknown mode", replaced("mode SWE", "mode RAMP"), "line 3"},
      {"points past the bound", replaced("points 100000", "points 100001"), "line 4"},
      {"points of 1e9", replaced("points 100000", "points 1000000000"), "line 4"},
      {"points below 2", replaced("points 100000", "points 1"), "line 4"},
      {"a dwell below the floor", replaced("dwell 0.001 ", "dwell 0.0009 "), "line 4"},
      {"a count of 0", replaced("count 10000", "count 0"), "line 4"},
      {"fields swapped", replaced("start 20 stop 20000", "stop 20000 start 20"), "line 4"},
      {"a field more", replaced("count 10000", "count 10000 extra 1"), "line 4"},
      {"two spaces", replaced("count 10000", "count  10000"), "line 4"},
      {"the wrong generator", replaced("sweep 2", "sweep 1"), "line 7"},
      {"a list point past the report", replaced("4294967.295", "4294967.296"), "line 8"},
      {"a list dwell of 0", replaced(",3600,", ",0,"), "line 8"},
      {"an empty list of dwells", replaced("dwells 0.001", "dwells -"), "line 8"},
      {"an empty list point", replaced("frequencies 0,", "frequencies ,"), "line 8"},
      {"a list past its bound", replaced("frequencies 0,", tooMany), "line 8"},
      {"a line after the end", good + "memory 4\n", "cut off"},
      {"carriage returns",
       [&] {
         std::string text = good;
         text.insert(text.find('\n'), "\r");
         return text;
       }(),
       "line 1"},
      {"a NUL inside", replaced("mode SWE", std::string("mode SWE\0", 9)), "line 3"},
      {"too long", std::string(MaxMemoryFileBytes + 1, '\n'), "longer than"},
  };
  for (const Case& c : cases) {
    const auto read = readMemoryFile(c.text);
    ASSERT_FALSE(read.ok()) << c.name;
    // Looks for the expected words inside the problem, so the rest of its wording may change.
    EXPECT_NE(read.problem().find(c.problem), std::string::npos)
        << c.name << ": " << read.problem();
  }
}

}  // namespace
}  // namespace scpi

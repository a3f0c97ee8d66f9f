// The CSV and .frd files of a response, and reading them back: what a file of ours holds comes
// back as it was written; anything else is refused at the line where it goes wrong.
#include "response/ResponseFiles.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

// Builds the setup whose comment lines head the files below. The measured count is the caller's,
// because the reader holds it against the steps that follow: a CSV of three points needs
// setupOf(3), and a count above the 31 steps would be refused. The rest, but for the reference, is
// fixed, so that the expected texts and line numbers can be written out in full.
ResponseSetup setupOf(std::size_t measured, ReferenceInput reference = ReferenceInput::Left) {
  ResponseSetup setup;
  setup.program = "tivolanctl response 1.2.3";
  setup.gen = 2;
  // Start, end, number of steps, spacing in Hz, and whether the spacing is logarithmic. Here the
  // step count is given and the spacing left out; the comment line test also tries it the other
  // way round.
  setup.range = SweepRange{20.0, 20000.0, 31, std::nullopt, true};
  setup.rateHz = 48000;
  setup.input = "hw:Loopback,1,0";
  setup.reference = reference;
  setup.settle = std::chrono::milliseconds(300);
  setup.date = "2027-01-04T11:30:45.120Z";
  setup.measured = measured;
  setup.steps = 31;
  return setup;
}

// The fields are step, frequency, reference level, device level, gain, phase and measured
// frequency. The gain is the device's level less the reference's: -9.0309 + 6.0206 = -3.0103 for
// Middle. Steps count up from 1 and frequencies rise but stay below 24000 Hz, half the rate, since
// the reader refuses anything else. HostileCases calls goodCsv() while it is being initialised, so
// these points must stay above it in the file.
const ResponsePoint Low{1, 19.930, -6.0206, -6.0207, -0.0001, -3.41, 19.9300001};
const ResponsePoint Middle{2, 999.9609375, -6.0206, -9.0309, -3.0103, -45.25, 999.96094};
const ResponsePoint High{3, 19999.966, -6.0206, -76.24, -70.2194, -178.57, 19999.966};
// Digital silence on the device's input: no level, no gain.
const ResponsePoint Silent{
    4,      20000.5, -6.0206, -std::numeric_limits<double>::infinity(), std::nullopt, std::nullopt,
    20000.5};

TEST(ResponseFiles, TheCommentLinesSayHowTheStepsWereMeasured) {
  ResponseSetup setup = setupOf(9);
  // The newline must come out as a question mark. Written as it is, it would put "with a newline"
  // on a line of its own, without the comment mark in front.
  setup.input = "card\nwith a newline";  // from outside: it must not end its line
  EXPECT_EQ(responseSetupComments(setup, '#'),
            "# tivolanctl response 1.2.3\n"
            "# generator: 2\n"
            "# range: 20 Hz to 20000 Hz\n"
            "# steps: 31\n"
            "# spacing: logarithmic\n"
            "# rate: 48000 Hz\n"
            "# channels: 2\n"
            "# input: card?with a newline\n"
            "# reference: left\n"
            "# settle: 300 ms\n"
            "# averaging: 1\n"
            "# min cycles: none\n"
            "# phase: wrapped\n"
            "# date: 2027-01-04T11:30:45.120Z\n"
            "# measured: 9 of 31 steps\n");
  // Now the spacing in Hz is given instead of the step count, and the mark is the asterisk of an
  // .frd file. Only lines that differ from the first half are looked for.
  setup.range = SweepRange{100.0, 1000.0, std::nullopt, 50.5, false};
  setup.average = 4;
  setup.minCycles = 20;
  const std::string frd = responseSetupComments(setup, '*');
  EXPECT_NE(frd.find("* spacing: every 50.5 Hz\n"), std::string::npos) << frd;
  EXPECT_NE(frd.find("* averaging: 4\n* min cycles: 20\n"), std::string::npos) << frd;
}

// Goes from points to text and back, comparing each point with its source. Silent has to survive
// too: its level is minus infinity and its gain and phase are absent, and all three must come back
// like that.
TEST(ResponseFiles, ACsvReadsBackAsItWasWritten) {
  // Silent is step 4 and its 20000.5 Hz lies just above High's 19999.966 Hz, so the list still
  // rises and is numbered without a gap.
  const std::vector<ResponsePoint> points{Low, Middle, High, Silent};
  const std::string text =
      responseCsvFile(setupOf(points.size()), points, ResponseColumns::GainAndPhase);
  const auto read = readResponseFile(text);
  ASSERT_TRUE(read) << read.problem().line << ": " << read.problem().message;
  EXPECT_EQ(read->kind, ResponseFileKind::Csv);
  EXPECT_EQ(read->rateHz, 48000u);
  EXPECT_EQ(read->reference, ReferenceInput::Left);
  EXPECT_EQ(read->steps, 31u);
  ASSERT_EQ(read->points.size(), points.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    SCOPED_TRACE(i);
    // Every figure exactly: the file holds each double's shortest exact text.
    EXPECT_EQ(responseJsonLine(read->points[i], 31), responseJsonLine(points[i], 31));
    // The JSON line shows an infinite level as null, so for Silent it cannot prove that minus
    // infinity came back. Comparing the level itself does.
    EXPECT_EQ(read->points[i].dutDbfs, points[i].dutDbfs);
  }
}

// Hands the writer the steps in falling order and expects lines sorted by frequency, without step
// numbers. A second file, of a single point, covers the form without a reference.
TEST(ResponseFiles, AnFrdRisesInFrequencyAndLeavesOutWhatHasNoLevel) {
  // A sweep downwards, its last step silent.
  ResponsePoint high = High;
  // Renumbering makes High step 1 and Low step 3, as in a sweep from the top; Middle stays step 2.
  high.step = 1;
  ResponsePoint low = Low;
  low.step = 3;
  const std::vector<ResponsePoint> points{high, Middle, low, Silent};
  const std::string text = responseFrdFile(setupOf(points.size()), points);
  EXPECT_TRUE(text.starts_with("* tivolanctl response 1.2.3\n* generator: 2\n")) << text;
  // Four steps were measured but three points are listed, as Silent has no line, so the two counts
  // need not agree. Low's gain of -0.0001 appears as -1e-04, which is one character shorter.
  EXPECT_TRUE(
      text.ends_with("* measured: 4 of 31 steps\n"
                     "* points: 3\n"
                     "* frequency_hz gain_db phase_deg\n"
                     "19.93 -1e-04 -3.41\n"
                     "999.9609375 -3.0103 -45.25\n"
                     "19999.966 -70.2194 -178.57\n"))
      << text;
  const auto read = readResponseFile(text);
  ASSERT_TRUE(read) << read.problem().line << ": " << read.problem().message;
  EXPECT_EQ(read->kind, ResponseFileKind::Frd);
  ASSERT_EQ(read->points.size(), 3u);
  // Index 0 is Low, although it was passed in third, and index 2 is High.
  EXPECT_EQ(read->points[0].frequencyHz, 19.93);
  EXPECT_EQ(read->points[2].gainDb, -70.2194);
  EXPECT_EQ(read->points[1].phaseDeg, -45.25);

  // Without a reference the level is the input's, in dBFS, and the phase 0.
  ResponsePoint level{1, 1000.0, std::nullopt, -23.5, std::nullopt, std::nullopt, 1000.0};
  // With ReferenceInput::None the second column is named dut_dbfs instead of gain_db. The absent
  // phase is written as 0, which keeps the three fields the reader demands of each line.
  const std::string levels = responseFrdFile(setupOf(1, ReferenceInput::None), {level});
  EXPECT_TRUE(levels.ends_with("* frequency_hz dut_dbfs phase_deg\n1000 -23.5 0\n")) << levels;
  const auto readLevels = readResponseFile(levels);
  ASSERT_TRUE(readLevels) << readLevels.problem().message;
  EXPECT_EQ(readLevels->points.at(0).dutDbfs, -23.5);
  // The -23.5 must not come back as a gain: the reader has to tell from the file which of the two
  // the middle column holds.
  EXPECT_FALSE(readLevels->points.at(0).gainDb);
}

// A file of ours with its steps, to spoil line by line.
std::string goodCsv() {
  // Steps 1 to 3 at rising frequencies. Each call writes the text anew, so a case can cut or
  // replace in its own copy without touching the next one's.
  return responseCsvFile(setupOf(3), {Low, Middle, High}, ResponseColumns::GainAndPhase);
}

std::string frd() {
  return responseFrdFile(setupOf(3), {Low, Middle, High});
}

// Changes the first match only. The searched text therefore has to single out the right field:
// "19999.966," with its comma hits High's frequency, whereas the same figure at the end of that
// row, the measured frequency, is followed by a newline.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  // Not found: the file stays whole, and the case that expected it spoiled fails.
  const auto at = text.find(from);
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

struct HostileCase {
  std::string name;
  std::string text;
  // Counted from 1; the empty file has no line to point at and gives 0.
  std::size_t line;
  // Compared in full, so a new wording in the reader needs the same change in the table.
  std::string message;
};

// The good file has 15 comment lines, the column row on line 16 and the steps on 17 to 19.
const std::vector<HostileCase> HostileCases = {
    {"Empty", "", 0,
     "the file is empty: expected \"# tivolanctl response\" (a CSV of tivolanctl response) or "
     "\"* tivolanctl response\" (its .frd) on its first line"},
    {"Binary", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), 1,
     "expected \"# tivolanctl response\" (a CSV of tivolanctl response) or \"* tivolanctl "
     "response\" (its .frd), found \"?PNG\""},
    {"SomeoneElsesCsv", "frequency,gain\n100,-3\n", 1,
     "expected \"# tivolanctl response\" (a CSV of tivolanctl response) or \"* tivolanctl "
     "response\" (its .frd), found \"frequency,gain\""},
    {"AProgramNamedAlike", "# tivolanctl responses\n", 1,
     "expected \"# tivolanctl response\" (a CSV of tivolanctl response) or \"* tivolanctl "
     "response\" (its .frd), found \"# tivolanctl responses\""},
    {"AHugeLine", "# tivolanctl response\n# " + std::string(5000, 'x') + "\n", 2,
     "the line is longer than 4096 bytes"},
    {"CutShortMidLine", goodCsv().substr(0, goodCsv().size() - 5), 19,
     "the line ends without a newline: the file is cut short"},
    {"CutShortAtALine", goodCsv().substr(0, goodCsv().rfind("3,")), 19,
     "expected 3 steps, as the comment lines say were measured, found 2: the file is cut short"},
    {"CutShortInTheHeader", goodCsv().substr(0, goodCsv().find("# reference")), 9,
     "expected the comment line \"# reference: ...\" before the steps"},
    {"NoColumnRow", goodCsv().substr(0, goodCsv().find("step,")), 16,
     "expected the column row (step,frequency_hz,...): the file is cut short"},
    {"AMissingColumn", replaced(goodCsv(), "dut_dbfs,gain_db", "gain_db"), 16,
     "column 4 of the column row should be dut_dbfs, found \"gain_db\""},
    {"TooFewColumns", replaced(goodCsv(), ",phase_deg,measured_hz", ""), 16,
     "column 6 of the column row should be phase_deg, found the row's end"},
    {"AColumnOfSomeoneElse", replaced(goodCsv(), "measured_hz", "measured_hz,colour"), 16,
     "the column row has more columns than 7: \"colour\""},
    {"HalfTheDistortionColumns",
     replaced(goodCsv(), "measured_hz\n", "measured_hz,thd_percent,thd_db\n"), 16,
     "column 10 of the column row should be thdn_db, found the row's end"},
    {"AFieldMissing", replaced(goodCsv(), "-3.0103,", ""), 18,
     "expected a step of 7 fields, found 6"},
    {"NotANumber", replaced(goodCsv(), "-3.0103", "nan"), 18,
     "gain_db: expected a number, found \"nan\""},
    {"Infinite", replaced(goodCsv(), "-45.25", "-inf"), 18,
     "phase_deg: expected a number, found \"-inf\""},
    {"TrailingText", replaced(goodCsv(), "-45.25", "-45.25dB"), 18,
     "phase_deg: expected a number, found \"-45.25dB\""},
    {"FrequencyNotANumber", replaced(goodCsv(), "999.9609375", "NaN"), 18,
     "expected a frequency above 0 and below half the rate (24000 Hz), found \"NaN\""},
    {"FrequencyAboveHalfTheRate", replaced(goodCsv(), "19999.966,", "24000,"), 19,
     "expected a frequency above 0 and below half the rate (24000 Hz), found \"24000\""},
    {"FrequenciesThatTurnBack", replaced(goodCsv(), "19999.966,", "500,"), 19,
     "expected a frequency above the step before's, found \"500\""},
    {"TheSameFrequencyTwice", replaced(goodCsv(), "999.9609375,", "19.93,"), 18,
     "expected a frequency above the step before's, found \"19.93\""},
    {"AStepSkipped", replaced(goodCsv(), "\n3,", "\n4,"), 19, "expected step 3, found \"4\""},
    {"ARateNoCardHas", replaced(goodCsv(), "48000 Hz", "0 Hz"), 6,
     "the \"rate:\" line should give a rate of 8000 to 768000 Hz, not \"0 Hz\""},
    {"TwoRates", replaced(goodCsv(), "# rate: 48000 Hz\n", "# rate: 48000 Hz\n# rate: 96000 Hz\n"),
     7, "a second \"rate:\" line"},
    {"MoreMeasuredThanSteps", replaced(goodCsv(), "3 of 31", "32 of 31"), 15,
     "the \"measured:\" line should say \"M of N steps\", not \"32 of 31 steps\""},
    {"ACommentAmongTheSteps", replaced(goodCsv(), "\n3,", "\n# note\n3,"), 19,
     "expected a step of 7 fields, found 1"},
    {"FrdWithTwoColumns", replaced(frd(), "999.9609375 -3.0103 -45.25", "999.9609375 -3.0103"), 19,
     "expected frequency, level and phase, found 2 fields"},
    {"FrdFallingInFrequency", replaced(frd(), "19999.966 ", "900 "), 20,
     "expected a frequency above the step before's, found \"900\""},
    {"FrdWithoutItsPointCount", replaced(frd(), "* points: 3\n", ""), 17,
     "expected the comment line \"* points: ...\" before the steps"},
    {"FrdWithMorePointsThanSteps", replaced(frd(), "* points: 3\n", "* points: 4\n"), 18,
     "the comment lines say 4 points of 3 steps measured: more than there were"},
    {"FrdCutShortMidLine", frd().substr(0, frd().size() - 3), 20,
     "the line ends without a newline: the file is cut short"},
    {"FrdCutShortAtALine", frd().substr(0, frd().rfind("19999.966")), 20,
     "expected 3 lines, as \"* points:\" says, found 2: the file is cut short"},
};

// Some cases look whole but for one sign. Cutting five bytes off the CSV turns the last field,
// 19999.966 and its newline, into 19999, which is still a number; the missing newline alone gives
// it away.
TEST(ResponseFiles, AFileThatIsNotOursOrNotWholeIsRefusedAtItsLine) {
  for (const HostileCase& c : HostileCases) {
    SCOPED_TRACE(c.name);
    const auto read = readResponseFile(c.text);
    // A text that was accepted has no problem to read, so the test stops here. A wrong line or
    // message is only noted, and the next case still runs.
    ASSERT_FALSE(read);
    EXPECT_EQ(read.problem().line, c.line);
    EXPECT_EQ(read.problem().message, c.message);
  }
}

// One byte over the limit is enough. The text is a single endless line of '#', which breaks other
// rules as well, so getting the size message shows that the size is looked at first.
TEST(ResponseFiles, AFileLargerThanAnyOfOursIsRefusedUnread) {
  const std::string huge(MaxResponseFileBytes + 1, '#');
  const auto read = readResponseFile(huge);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.problem().message, "the file is larger than 256 MiB: no response of ours is");
}

TEST(ResponseFiles, LinesEndedTheWindowsWayReadTheSame) {
  std::string text = goodCsv();
  // The insertion pushes the newline from at to at + 1, so the search goes on from at + 2; from at
  // + 1 it would find the same newline for ever. In "a\nb\n" the first is found at 1, moves to 2,
  // and the search from 3 finds the next at 4.
  for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2)) {
    text.insert(at, "\r");
  }
  const auto read = readResponseFile(text);
  ASSERT_TRUE(read) << read.problem().line << ": " << read.problem().message;
  EXPECT_EQ(read->points.size(), 3u);
}

}  // namespace

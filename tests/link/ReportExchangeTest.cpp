// Control reports between the link and the bound generator: what is written, what is taken in,
// and how read errors read.
#include <algorithm>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "protocol/ControlReport.h"
#include "tests/link/LinkFixture.h"

namespace link_test {
namespace {

using namespace std::chrono_literals;

class ReportExchange : public LinkFixture {
 protected:
  void startWithGenerator(SimulatedBackend::DeviceProfile profile = generatorProfile()) {
    plugBeforeStart("G", std::move(profile));
    start();
    ASSERT_EQ(boundName(), "G");
    // A recognisable report: the report-ID byte 0, then 1, 2, 3, ...
    for (std::size_t i = 0; i < window_->HidOutReport.size(); ++i) {
      window_->HidOutReport[i] = static_cast<std::uint8_t>(i);
    }
  }

  // Runs the window's side until the device's reports so far have been handled.
  void deliver(const std::string& name, std::vector<std::uint8_t> report) {
    const std::size_t pending = sim_->pendingReports(ids_.at(name));
    sim_->pushReport(ids_.at(name), std::move(report));
    ASSERT_TRUE(loop_->runUntil(
        [&] { return sim_->pendingReports(ids_.at(name)) <= pending && loop_->queued() == 0; },
        5s));
    // One more round: the hand-over of the last read may still be on its way.
    loop_->waitAndRun(50ms);
  }
};

struct WriteCase {
  const char* name;
  hid::HidCaps caps;
  std::size_t expectedLength;
  std::optional<LinkProblem> problem;  // none: written
};

class WriteLength : public ReportExchange, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(WriteLength, WritesTheDeclaredLengthNeverPastTheBuffer) {
  auto profile = generatorProfile();
  profile.caps = GetParam().caps;
  startWithGenerator(profile);
  EXPECT_EQ(problemOf(link().SendControlReport(window_->HidOutReport)), GetParam().problem);
  const auto writes = sim_->writesTo(ids_.at("G"));
  ASSERT_EQ(writes.size(), 1u);
  ASSERT_EQ(writes[0].size(), GetParam().expectedLength);
  EXPECT_TRUE(std::equal(writes[0].begin(), writes[0].end(), window_->HidOutReport.begin()));
  if (!writes[0].empty()) {
    EXPECT_EQ(writes[0][0], 0) << "the report-ID byte leads";
  }
  EXPECT_EQ(link().lastWriteLength(), GetParam().expectedLength);
}

INSTANTIATE_TEST_SUITE_P(
    Caps, WriteLength,
    ::testing::Values(WriteCase{"Generator", {65, 65}, 65, std::nullopt},
                      WriteCase{"ShorterDeclared", {65, 9}, 9, std::nullopt},
                      WriteCase{"CapsUnreadable", {0, 0}, 0, LinkProblem::NoOutputReport},
                      WriteCase{"LongerDeclaredIsCut", {65, 100}, 65, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReportExchange, NothingIsWrittenUnlessAGeneratorIsDetectedAndBound) {
  auto profile = generatorProfile();
  profile.caps = {65, 9};
  startWithGenerator(profile);
  ASSERT_TRUE(link().SendControlReport(window_->HidOutReport));
  ASSERT_EQ(sim_->writeAttempts(ids_.at("G")), 1u);
  ASSERT_EQ(link().lastWriteLength(), 9u);

  link().forceDetected(false);
  EXPECT_EQ(problemOf(link().SendControlReport(window_->HidOutReport)), LinkProblem::NotBound);
  EXPECT_EQ(sim_->writeAttempts(ids_.at("G")), 1u);
  EXPECT_EQ(link().lastWriteLength(), 9u);

  link().forceDetected(true);
  link().forgetBoundDevice();
  EXPECT_EQ(problemOf(link().SendControlReport(window_->HidOutReport)), LinkProblem::NotBound);
  EXPECT_EQ(sim_->writeAttempts(ids_.at("G")), 1u);
}

TEST_F(ReportExchange, FailedWriteIsIgnoredQuietly) {
  auto profile = generatorProfile();
  profile.writeFails = true;
  startWithGenerator(profile);
  EXPECT_EQ(problemOf(link().SendControlReport(window_->HidOutReport)), LinkProblem::WriteFailed);
  EXPECT_EQ(sim_->writeAttempts(ids_.at("G")), 1u);
  EXPECT_TRUE(window_->statusTexts().empty());
  EXPECT_TRUE(link().detected());
}

TEST_F(ReportExchange, InputReportIsCopiedDecodedAndAppliedWithoutWritingBack) {
  startWithGenerator();
  std::vector<std::uint8_t> report(ReportLength, 0);
  report[0] = 0x00;  // report ID: never stored
  const std::uint8_t block1[] = {0x00, 0x02, 0x20, 0xC0, 0xB6, 0x06, 0x00};
  std::copy(std::begin(block1), std::end(block1), report.begin() + 1);
  report[64] = 0xAB;
  deliver("G", report);
  const TReportBuffer taken = link().latestReport().HidInReport;
  EXPECT_TRUE(std::equal(report.begin() + 1, report.end(), taken.begin() + 1));
  EXPECT_EQ(link().latestReport().HidInReport[0], 0);
  EXPECT_EQ(window_->GenState[1].CtrlWord, cwTriangle);
  EXPECT_EQ(window_->GenState[1].dwFreq, 440000u);
  EXPECT_DOUBLE_EQ(window_->GenState[1].FreqHz, 440.0);
  EXPECT_FALSE(window_->GenState[1].Enabled);
  EXPECT_EQ(window_->applies, 1);
  EXPECT_EQ(sim_->writeAttempts(ids_.at("G")), 0u);
}

TEST_F(ReportExchange, ReportWhileNotDetectedDecodesTheEarlierContents) {
  startWithGenerator();
  std::vector<std::uint8_t> report(ReportLength, 0x11);
  report[0] = 0;
  link().forceDetected(false);
  deliver("G", report);
  EXPECT_EQ(link().latestReport().HidInReport, TReportBuffer{});
  EXPECT_EQ(window_->applies, 1) << "decode and read-back run all the same";
  EXPECT_EQ(window_->GenState[1].CtrlWord, 0);
  EXPECT_EQ(window_->GenState[2].dwFreq, 0u);
}

TEST_F(ReportExchange, ShortReportIsIgnoredWhole) {
  startWithGenerator();
  std::vector<std::uint8_t> report(40, 0x22);
  report[0] = 0;
  deliver("G", report);
  EXPECT_EQ(link().latestReport().HidInReport, TReportBuffer{});
  EXPECT_EQ(link().latestReport().count, 0u) << "not taken in";
  EXPECT_EQ(window_->applies, 0);
}

TEST_F(ReportExchange, ReportsFromADeviceThatIsNotBoundAreIgnored) {
  plugBeforeStart("G1", generatorProfile());
  plugBeforeStart("G2", generatorProfile());
  start();
  ASSERT_EQ(boundName(), "G2");
  std::vector<std::uint8_t> report(ReportLength, 0x33);
  report[0] = 0;
  deliver("G1", report);
  EXPECT_EQ(window_->applies, 0);
  EXPECT_EQ(link().latestReport().HidInReport, TReportBuffer{});
  EXPECT_EQ(link().latestReport().count, 0u);
  deliver("G2", report);
  EXPECT_EQ(window_->applies, 1);
  EXPECT_EQ(link().latestReport().HidInReport[1], 0x33);
  EXPECT_EQ(link().latestReport().count, 1u);
  deliver("G2", report);
  EXPECT_EQ(link().latestReport().count, 2u) << "each report counts, the same bytes too";
}

// A report the program asked for takes the way of one the generator sends, guard included: an
// error of the program's handler ends in its report, never in the caller of the request.
TEST_F(ReportExchange, AHandlersErrorOverARequestedReportIsReportedAsOverASentOne) {
  std::vector<std::uint8_t> report(ReportLength, 0x44);
  report[0] = 0;
  auto profile = generatorProfile();
  profile.inputReportOnRequest = report;
  startWithGenerator(profile);
  link().events.Report = [](const TReportBuffer&) { throw std::runtime_error("Panne simulée"); };

  deliver("G", report);
  ASSERT_EQ(view_.errors, std::vector<std::u16string>{u"Panne simulée"});

  EXPECT_NO_THROW(EXPECT_TRUE(link().RequestInputReport()));
  EXPECT_EQ(view_.errors, (std::vector<std::u16string>{u"Panne simulée", u"Panne simulée"}));
  EXPECT_EQ(link().latestReport().count, 2u);
  EXPECT_EQ(link().latestReport().HidInReport[1], 0x44);
}

struct ErrorCase {
  const char* name;
  std::u16string product;
  std::uint32_t code;
  std::u16string text;
};

class ReadErrorText : public ReportExchange, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(ReadErrorText, ShowsProductAndUnsignedCode) {
  startWithGenerator(generatorProfile(GetParam().product));
  link().HidCtl1DeviceDataError(*deviceNamed("G"), GetParam().code);
  ASSERT_FALSE(window_->statusTexts().empty());
  EXPECT_EQ(window_->statusTexts().back(), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ReadErrorText,
    ::testing::Values(ErrorCase{"Plain", u"Quorvel DDS", 5, u"HID Error: Quorvel DDS 5"},
                      ErrorCase{"LargeCodeStaysPositive", u"Quorvel DDS", 4294967295u,
                                u"HID Error: Quorvel DDS 4294967295"},
                      ErrorCase{"Zero", u"Quorvel DDS", 0, u"HID Error: Quorvel DDS 0"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReportExchange, EmptyProductStringGivesTwoBlanks) {
  plugBeforeStart("N", otherProfile());
  start();
  hid::HidDevice* device = deviceNamed("N");
  ASSERT_NE(device, nullptr);
  sim_->setProductString(ids_.at("N"), u"");
  link().HidCtl1DeviceDataError(*device, 5);
  EXPECT_EQ(window_->statusTexts().back(), u"HID Error:  5");
}

TEST_F(ReportExchange, FailingReadRequestsReachTheStatusBar) {
  startWithGenerator();
  sim_->setReadError(ids_.at("G"), 31);
  ASSERT_TRUE(loop_->runUntil([&] { return !window_->statusTexts().empty(); }, 5s));
  EXPECT_EQ(window_->statusTexts().back(), u"HID Error: Quorvel DDS 31");
  EXPECT_TRUE(link().detected()) << "a read error changes no binding";
}

}  // namespace
}  // namespace link_test

// Sweeps and lists over real TCP connections on 127.0.0.1, against a simulated generator that
// reports what it is sent: every step reaches the generator as one report, in order; *OPC?
// answers once the run has ended and holds its client alone; a new frequency ends a run.
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <string>
#include <vector>

#include "protocol/DdsWords.h"
#include "protocol/ReportLayout.h"
#include "tests/scpid/DaemonRig.h"

namespace {

struct Step {
  std::uint32_t milliHz1;
  GenBlockFields two;
};

// What each report written to the generator set: generator 1's frequency, generator 2 whole.
std::vector<Step> stepsWritten(const std::vector<std::vector<std::uint8_t>>& writes) {
  std::vector<Step> steps;
  for (const auto& write : writes) {
    TReportBuffer report{};
    std::copy(write.begin(), write.end(), report.begin());
    steps.push_back({ReadGenBlock(GenBlockOfReport(report, 1)).dwFreq,
                     ReadGenBlock(GenBlockOfReport(report, 2))});
  }
  return steps;
}

std::vector<std::uint32_t> milliHzOf(const std::vector<double>& frequenciesHz) {
  std::vector<std::uint32_t> milliHz;
  for (const double hz : frequenciesHz) {
    milliHz.push_back(FreqToMilliHz(hz));
  }
  return milliHz;
}

std::vector<std::uint32_t> generatorOneOf(const std::vector<Step>& steps) {
  std::vector<std::uint32_t> milliHz;
  for (const Step& step : steps) {
    milliHz.push_back(step.milliHz1);
  }
  return milliHz;
}

TEST(SweepDaemon, RunsEachSweepAndListStepByStepAndAnswersOpcOnceItHasEnded) {
  struct Case {
    const char* name;
    std::string setup;
    std::vector<double> frequenciesHz;
  };
  const double root10 = std::sqrt(10.0);
  const Case cases[] = {
      {"5-point logarithmic sweep",
       "FREQ:MODE SWE;:SWE:STAR 100;STOP 10 kHz;POIN 5;SPAC LOG;DWEL 20 ms",
       {100.0, 100.0 * root10, 1000.0, 1000.0 * root10, 10000.0}},
      {"linear, down, twice",
       "FREQ:MODE SWE;:SWE:STAR 100;STOP 300;POIN 3;DIR DOWN;COUN 2;DWEL 0.005",
       {300.0, 200.0, 100.0, 300.0, 200.0, 100.0}},
      {"a list with a dwell for each point",
       "FREQ:MODE LIST;:LIST:FREQ 1000,2 kHz,3000.5;DWEL 0.01,0.02,0.005",
       {1000.0, 2000.0, 3000.5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DaemonRig rig;
    const auto id = rig.plugGenerator();
    Client client(rig.port);
    ASSERT_TRUE(client.connected());
    awaitBinding(client);
    client.send(c.setup + "\n");
    EXPECT_EQ(client.query("INIT;*OPC?"), "1");
    EXPECT_EQ(client.query("SYST:ERR?"), "0,\"No error\"");

    const auto steps = stepsWritten(rig.sim.writesTo(id));
    EXPECT_EQ(generatorOneOf(steps), milliHzOf(c.frequenciesHz)) << "every step, in order";
    for (const Step& step : steps) {
      EXPECT_EQ(step.two, GenBlockFor(false, cwSine, 1000.0)) << "generator 2 kept as reported";
    }
    char last[32];
    std::snprintf(last, sizeof last, "%.3f", MilliHzToHz(FreqToMilliHz(c.frequenciesHz.back())));
    EXPECT_EQ(client.query("FREQ?"), last) << "a finished run stays at its last point";
    const std::string lateness = client.query("SWE:LATE?");
    EXPECT_EQ(lateness.substr(0, lateness.find(',')), std::to_string(c.frequenciesHz.size()));
    std::cout << c.name << ": steps, median and max lateness (s): " << lateness << '\n';
    const auto log = rig.logLines();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& line) {
      return line.starts_with("SOURce1: run finished after ") &&
             line.find("lateness median") != std::string::npos;
    })) << "the log gives the run's end and lateness";
  }
}

// A *OPC? that waits holds its own client's lines and no one else's: another client is answered,
// reads the frequency the generator runs at, and its ABORt lets the held answer go. (Its own
// *OPC? would wait too: operation complete is the instrument's, not a client's.)
TEST(SweepDaemon, AHeldOpcLeavesOtherClientsServedAndAbortEndsIt) {
  DaemonRig rig;
  const auto id = rig.plugGenerator();
  Client waiting(rig.port);
  Client other(rig.port);
  ASSERT_TRUE(waiting.connected() && other.connected());
  awaitBinding(other);
  // Days long: it cannot end by itself while the test runs.
  waiting.send("FREQ:MODE SWE;:SWE:STAR 500;STOP 600;POIN 100000;DWEL 3600\n");
  waiting.send("INIT;FREQ?;*OPC?\nSWE:POIN?\n");
  // The run started once a query behind its line finds it running.
  for (int i = 0; i < 200; ++i) {
    if (other.query("SWE:LATE?").starts_with("1,")) {
      break;
    }
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(other.query("*IDN?"), "Quorvel,Tivolan DDS Generator,0,test");
  EXPECT_EQ(other.query("SOUR1:FREQ?"), "500.000") << "the frequency the generator runs at";
  EXPECT_EQ(waiting.linesArrived(), 0u) << "held until the run ends";
  EXPECT_EQ(other.query("SOUR2:FUNC SQU;FUNC?"), "SQU") << "FUNCtion leaves the run alone";
  EXPECT_EQ(waiting.linesArrived(), 0u);
  EXPECT_EQ(other.query("ABOR;*OPC?"), "1");
  EXPECT_EQ(waiting.readLine(), "500.000;1");
  EXPECT_EQ(waiting.readLine(), "100000") << "its next line ran after it";
  EXPECT_EQ(other.query("SOUR1:FREQ?;:SOUR2:FUNC?"), "500.000;SQU");
  const auto steps = stepsWritten(rig.sim.writesTo(id));
  ASSERT_EQ(steps.size(), 2u) << "the first step and the FUNCtion change";
  EXPECT_EQ(steps[1].milliHz1, FreqToMilliHz(500.0));
  EXPECT_EQ(steps[1].two.ctrlWord, cwSquare);
}

TEST(SweepDaemon, ANewFrequencyEndsTheRunAndTheGeneratorStaysAtIt) {
  DaemonRig rig;
  const auto id = rig.plugGenerator();
  Client waiting(rig.port);
  Client other(rig.port);
  ASSERT_TRUE(waiting.connected() && other.connected());
  awaitBinding(other);
  waiting.send("FREQ:MODE LIST;:LIST:FREQ 700,800;DWEL 3600\nINIT;*OPC?\n");
  for (int i = 0; i < 200 && !other.query("SWE:LATE?").starts_with("1,"); ++i) {
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(other.query("FREQ?"), "700.000");
  EXPECT_EQ(other.query("FREQ 440;*OPC?"), "1");
  EXPECT_EQ(waiting.readLine(), "1");
  EXPECT_EQ(other.query("FREQ?;:FREQ:MODE?"), "440.000;LIST") << "the mode stays, for INIT";
  EXPECT_EQ(generatorOneOf(stepsWritten(rig.sim.writesTo(id))), milliHzOf({700.0, 440.0}));
  EXPECT_EQ(other.query("SYST:ERR?"), "0,\"No error\"");
}

}  // namespace

namespace {

// *OPC? over TCP against generators that report in each way: the answer goes once the report
// shows the change, whatever it takes, and the other clients are served meanwhile.
TEST(ConfirmedOpc, AnswersOnceTheGeneratorsReportShowsTheChange) {
  DaemonRig rig({}, std::nullopt, 60s);  // a wait no loaded machine outlasts
  auto profile = generatorProfile();
  profile.echo = false;  // reports only what the test pushes
  const auto id = rig.sim.plug(profile);
  rig.sim.pushReport(id, reportOf(startingSettings()));
  Client waiting(rig.port);
  Client other(rig.port);
  ASSERT_TRUE(waiting.connected() && other.connected());
  for (int i = 0; i < 200 && other.query("FREQ?") != "250.000"; ++i) {
    std::this_thread::sleep_for(20ms);
  }
  waiting.send("FREQ 440;*OPC?\nSYST:ERR?\n");
  // The write reached the generator; its report has not come.
  for (int i = 0; i < 500 && rig.sim.writesTo(id).empty(); ++i) {
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_EQ(rig.sim.writesTo(id).size(), 1u);
  EXPECT_EQ(other.query("*IDN?"), "Quorvel,Tivolan DDS Generator,0,test");
  EXPECT_EQ(waiting.linesArrived(), 0u) << "held until the report shows 440 Hz";
  rig.sim.pushReport(id, reportOf(startingSettings()));  // a report of before: not yet
  EXPECT_EQ(other.query("*IDN?"), "Quorvel,Tivolan DDS Generator,0,test");
  EXPECT_EQ(waiting.linesArrived(), 0u);
  BothGenerators after = startingSettings();
  after[1].frequencyHz = 440.0;
  rig.sim.pushReport(id, reportOf(after));
  EXPECT_EQ(waiting.readLine(), "1");
  EXPECT_EQ(waiting.readLine(), "0,\"No error\"");
}

TEST(ConfirmedOpc, AReportThatNeverShowsTheChangeIsAnErrorNotAOne) {
  DaemonRig rig({}, std::nullopt, 300ms);
  auto profile = generatorProfile();
  profile.echo = false;
  profile.inputReportOnRequest = reportOf(startingSettings());  // always the old settings
  rig.sim.plug(profile);
  Client client(rig.port);
  ASSERT_TRUE(client.connected());
  awaitBinding(client);
  client.send("FREQ 440;*OPC?\n");
  // The line ends at *OPC? with nothing to answer; the next line runs once its wait is over.
  EXPECT_EQ(client.query("SYST:ERR?"),
            "-300,\"Device-specific error;the generator's report did not show the last change\"");
}

TEST(ConfirmedOpc, AGeneratorThatNeverReportsIsDoneOnceWritten) {
  DaemonRig rig({}, std::nullopt, 60s);
  auto profile = generatorProfile();
  profile.echo = false;  // and no GET_REPORT: nothing ever comes back
  const auto id = rig.sim.plug(profile);
  Client client(rig.port);
  ASSERT_TRUE(client.connected());
  for (int i = 0; i < 200 && rig.sim.openConnections(id) == 0; ++i) {
    std::this_thread::sleep_for(20ms);
  }
  // Its state is what the daemon wrote: *RST needs none, and a change then builds on it.
  EXPECT_EQ(client.query("*RST;*OPC?"), "1");
  EXPECT_EQ(client.query("FREQ 440;*OPC?"), "1");
  EXPECT_EQ(client.query("SYST:ERR?"), "0,\"No error\"");
  EXPECT_EQ(rig.sim.writesTo(id).size(), 2u);
}

}  // namespace

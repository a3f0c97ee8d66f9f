// The daemon over a simulated generator, driven through real TCP connections on 127.0.0.1: what
// a client gets back, what reaches the generator, and that bad clients leave the others served.
#include "scpid/ScpiDaemon.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <future>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "device/hid/sim/SimulatedBackend.h"
#include "protocol/DdsWords.h"
#include "protocol/GeneratorReading.h"
#include "scpid/SimulatedGenerator.h"
#include "tests/link/GeneratorProfiles.h"
#include "tests/scpid/DaemonRig.h"

namespace {

using hid::SimulatedBackend;
using namespace std::chrono_literals;

TEST(ScpiDaemon, SetsAndQueriesBothGeneratorsFromSeveralClients) {
  DaemonRig rig;
  const auto id = rig.plugGenerator();
  Client first(rig.port);
  Client second(rig.port);
  ASSERT_TRUE(first.connected() && second.connected());
  awaitBinding(first);
  EXPECT_EQ(first.query("*IDN?"), "Quorvel,Tivolan DDS Generator,0,test");
  // FUNC? stays under SOUR2, where the header before it left off: it answers SIN, while generator
  // 1 has the triangle. The leading colon of :OUTP2? goes back to the root. The answers share one
  // line, joined by semicolons.
  EXPECT_EQ(second.query("SOUR2:FREQ?;FUNC?;:OUTP2?"), "1000.000;SIN;0");
  first.send("SOUR1:FREQ 440\n");
  EXPECT_EQ(second.query("SOURce2:FUNCtion SQUare;*OPC?"), "1");
  // FREQ? without a source number means generator 1. Each client sees what the other one set, as
  // the settings belong to the generator and not to the connection.
  EXPECT_EQ(first.query("FREQ?;:SOUR2:FUNC?"), "440.000;SQU");

  const auto writes = rig.sim.writesTo(id);
  // Two settings make two writes, and the queries add none. A report carries both generators, so
  // changing one must repeat the known values of the other: the second write still holds the 440
  // Hz of the first.
  ASSERT_EQ(writes.size(), 2u);
  BothGenerators expected = startingSettings();
  expected[1].frequencyHz = 440.0;
  EXPECT_EQ(writes[0], reportOf(expected)) << "generator 2 kept as reported";
  expected[2].ctrlWord = cwSquare;
  EXPECT_EQ(writes[1], reportOf(expected)) << "generator 1 kept as reported";
  EXPECT_EQ(first.query("SYST:ERR?"), "0,\"No error\"");
}

TEST(ScpiDaemon, WaitsForAReportFromAGeneratorThatRefusesGetReport) {
  DaemonRig rig;
  const auto id = rig.plugGenerator(false);
  Client client(rig.port);
  // A failed query answers nothing; the queue then tells why. Bound but silent: no report.
  std::string error;
  // FREQ? goes out with send(), since a failing one gives no line to read. Each round then takes
  // one error from the queue, and the loop ends at the first that isn't about the missing binding.
  for (int i = 0; i < 200; ++i) {
    client.send("FREQ?\n");
    error = client.query("SYST:ERR?");
    if (error != "-300,\"Device-specific error;no generator bound\"") {
      break;
    }
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_EQ(error, "-300,\"Device-specific error;no report from the generator\"");
  rig.sim.pushReport(id, reportOf(startingSettings()));
  EXPECT_EQ(client.query("FREQ?"), "250.000");
  EXPECT_GE(rig.sim.inputReportRequests(id), 2u) << "asked first each time";
}

TEST(ScpiDaemon, FollowsTheGeneratorThroughUnplugAndPlugWhileClientsStay) {
  DaemonRig rig;
  const auto id = rig.plugGenerator();
  Client client(rig.port);
  awaitBinding(client);
  rig.sim.unplug(id);
  // Until the link hears of the unplug, a write may still be tried and fail: that is said too.
  const std::string unplugged = "-300,\"Device-specific error;the generator was unplugged\"";
  std::string error;
  // Three outcomes are allowed while the unplug is on its way: the write went through, it failed,
  // or the unplug is known. The loop ends at the last of these, after at most 200 pauses of 20 ms.
  for (int i = 0; i < 200 && error != unplugged; ++i) {
    client.send("FREQ 1\n");
    error = client.query("SYST:ERR?");
    EXPECT_TRUE(error == "0,\"No error\"" || error == unplugged ||
                error == "-300,\"Device-specific error;the report could not be written\"")
        << error;
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(error, unplugged);
  EXPECT_EQ(client.query("*IDN?"), "Quorvel,Tivolan DDS Generator,0,test");
  // Same client connection, new generator: the third field of *IDN? was 0 without a serial number
  // and now becomes TV-0042.
  rig.plugGenerator(true, u"TV-0042");
  awaitBinding(client);
  EXPECT_EQ(client.query("FREQ 2500;FREQ?"), "2500.000");
  EXPECT_EQ(client.query("*IDN?"), "Quorvel,Tivolan DDS Generator,TV-0042,test")
      << "the serial number of the generator bound now";
}

// Two generators on one bench, one daemon for each: the daemon of serial number B leaves A closed
// (for the other daemon), says which generator it waits for, and binds B when it comes.
TEST(ScpiDaemon, WithASerialNumberServesThatGeneratorAloneAndWaitsForIt) {
  DaemonRig rig(GeneratorChoice{std::nullopt, "B"});
  const auto idA = rig.plugGenerator(true, u"A");
  Client client(rig.port);
  ASSERT_TRUE(client.connected());
  client.send("FREQ?\n");
  EXPECT_EQ(client.query("SYST:ERR?"),
            "-300,\"Device-specific error;no generator with serial number B\"");
  EXPECT_EQ(client.query("*IDN?"), "Quorvel,Tivolan DDS Generator,0,test");

  const auto idB = rig.plugGenerator(true, u"B");
  awaitBinding(client);
  EXPECT_EQ(client.query("*IDN?"), "Quorvel,Tivolan DDS Generator,B,test");
  EXPECT_EQ(client.query("FREQ 440;FREQ?"), "440.000");
  EXPECT_EQ(rig.sim.writesTo(idB).size(), 1u);
  EXPECT_TRUE(rig.sim.writesTo(idA).empty());

  rig.sim.unplug(idB);
  const std::string unplugged = "-300,\"Device-specific error;the generator was unplugged\"";
  std::string error;
  for (int i = 0; i < 200 && error != unplugged; ++i) {
    client.send("FREQ?\n");
    error = client.query("SYST:ERR?");
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(error, unplugged) << "A, still plugged in, is not taken instead";
  EXPECT_EQ(rig.sim.openAttempts(idA), 0u) << "the other daemon's generator was opened";
}

TEST(ScpiDaemon, BadClientsGetTheirErrorAndTheDaemonKeepsServing) {
  DaemonRig rig;
  rig.plugGenerator();
  Client steady(rig.port);
  awaitBinding(steady);
  // Clients and daemon share this process, so the count covers both ends of each connection. It is
  // taken with the steady client connected and bound, the state the test returns to at its end.
  const std::size_t descriptorsBefore = openDescriptors();
  {
    Client flood(rig.port);
    // 1 MiB without a newline is far over the line bound. The client isn't disconnected: its next
    // line is answered and its error queue tells of the loss.
    flood.send(std::string(1 << 20, 'F'));
    flood.send("\n*OPC?\n");
    EXPECT_EQ(flood.readLine(), "1");
    EXPECT_EQ(flood.query("SYST:ERR?"),
              "-223,\"Too much data;line longer than the input bound, dropped\"");
  }
  {
    Client quitter(rig.port);
    quitter.send("SOUR1:FREQ 12");  // and goes before the newline
  }
  std::vector<std::unique_ptr<Client>> crowd;
  // With the steady client this makes MaxClients + 3 connections, so at least three must be
  // refused. It can be more if the daemon still counts a client that has just left.
  for (std::size_t i = 0; i < ScpiServer::MaxClients + 2; ++i) {
    crowd.push_back(std::make_unique<Client>(rig.port));
  }
  int refused = 0;
  for (auto& client : crowd) {
    client->send("*OPC?\n");
    refused += client->readLine() == "<closed>" ? 1 : 0;
  }
  EXPECT_GE(refused, 3) << "the steady client and the crowd share " << ScpiServer::MaxClients;
  crowd.clear();
  // These connect and leave without sending a byte.
  for (int i = 0; i < 200; ++i) {
    Client passing(rig.port);
  }
  // The frequency is still 250, so "SOUR1:FREQ 12" was not applied when its client left. The error
  // count of 0 shows that the flood's error stayed in the flood's own queue.
  EXPECT_EQ(steady.query("FREQ?;SYST:ERR:COUN?"), "250.000;0")
      << "the unfinished line was never run";
  // The daemon closes its ends on its own thread, some time after the clients have gone, so the
  // count is polled for up to 10 seconds before it is judged.
  for (int i = 0; i < 200 && openDescriptors() != descriptorsBefore; ++i) {
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_EQ(openDescriptors(), descriptorsBefore);
}

// Two clients pipeline at once, each on a generator of its own, one in whole lines and one in
// pieces that cut lines apart: each gets every answer, in the order of its lines, and the
// generators end where each client's last line left them.
TEST(ScpiDaemon, TwoPipeliningClientsGetTheirAnswersInOrder) {
  DaemonRig rig;
  rig.plugGenerator();
  Client first(rig.port);
  Client second(rig.port);
  ASSERT_TRUE(first.connected() && second.connected());
  awaitBinding(first);
  constexpr int Lines = 200;
  std::string firstBurst;
  std::string secondBurst;
  for (int i = 1; i <= Lines; ++i) {
    firstBurst += "SOUR1:FREQ " + std::to_string(i) + ";FREQ?\n";
    secondBurst += "sour2:freq " + std::to_string(1000 + i) + " HZ;:SOUR2:FREQ?;*OPC?\r\n";
  }
  first.send(firstBurst);
  constexpr std::size_t Piece = 7;
  for (std::size_t at = 0; at < secondBurst.size(); at += Piece) {
    second.send(secondBurst.substr(at, Piece));
  }
  for (int i = 1; i <= Lines; ++i) {
    ASSERT_EQ(first.readLine(), std::to_string(i) + ".000") << "line " << i << " of the first";
    ASSERT_EQ(second.readLine(), std::to_string(1000 + i) + ".000;1")
        << "line " << i << " of the second";
  }
  EXPECT_EQ(first.query("SOUR1:FREQ?;:SOUR2:FREQ?;:SYST:ERR:COUN?"),
            std::to_string(Lines) + ".000;" + std::to_string(1000 + Lines) + ".000;0");
}

// A pipelined burst of queries to a generator that neither answers GET_REPORT nor streams: each
// query waits for a report. Each one is followed by SYST:ERR?, which answers at once, so every
// query of the burst gives one line back.
constexpr std::size_t BurstQueries = 20;
std::string queryBurst() {
  std::string burst;
  for (std::size_t i = 0; i < BurstQueries; ++i) {
    burst += "FREQ?\nSYST:ERR?\n";
  }
  return burst;
}

// Bound to the silent generator: a query fails for want of a report, no longer of a generator.
void awaitSilentBinding(Client& client) {
  for (int i = 0; i < 200; ++i) {
    client.send("FREQ?\n");
    if (client.query("SYST:ERR?") != "-300,\"Device-specific error;no generator bound\"") {
      return;
    }
    std::this_thread::sleep_for(50ms);
  }
}

TEST(ScpiDaemon, ClientsTakeTurnsALineAtATimeWhileQueriesWait) {
  DaemonRig rig;
  rig.plugGenerator(false);
  Client burster(rig.port);
  Client other(rig.port);
  ASSERT_TRUE(burster.connected() && other.connected());
  awaitSilentBinding(burster);
  burster.send(queryBurst());
  // The burst is being worked through once its first answer is back.
  EXPECT_EQ(burster.readLine(), "-300,\"Device-specific error;no report from the generator\"");
  EXPECT_EQ(other.query("*IDN?"), "Quorvel,Tivolan DDS Generator,0,test");
  const std::size_t answeredBefore = 1 + burster.linesArrived();
  std::cout << "the burst's queries answered before the other client's *IDN?: " << answeredBefore
            << " of " << BurstQueries << '\n';
  EXPECT_LT(answeredBefore, BurstQueries) << "the other client waited for the whole burst";
  for (std::size_t i = 1; i < BurstQueries; ++i) {
    EXPECT_EQ(burster.readLine(), "-300,\"Device-specific error;no report from the generator\"")
        << "answer " << i + 1 << " of the burst";
  }
}

// The daemon as its program runs it, in a process of its own over a silent generator: SIGTERM ends
// it while a client's burst still waits.
TEST(ScpiDaemon, SigtermEndsTheDaemonWhileABurstOfQueriesWaits) {
  int portPipe[2];
  ASSERT_EQ(::pipe(portPipe), 0);
  const pid_t daemon = ::fork();
  ASSERT_GE(daemon, 0);
  if (daemon == 0) {
    ::close(portPipe[0]);
    SimulatedBackend sim;
    auto profile = generatorProfile();
    profile.echo = true;
    sim.plug(profile);
    MainLoop loop(makeSystemWaiter(StopSignals::Catch));
    ScpiDaemon scpid(loop, sim.sharedHandle(), sim.makeChangeSource(),
                     scpi::Identity{"Quorvel", "Tivolan DDS Generator", "0", "test"},
                     [](const std::string&) {});
    const std::uint16_t port =
        scpid.listen(ListenAddress{"127.0.0.1", false, 0}) ? scpid.port() : std::uint16_t{0};
    [[maybe_unused]] const auto written = ::write(portPipe[1], &port, sizeof port);
    loop.run();
    ::_exit(loop.interruptedBy() == SIGTERM ? 0 : 3);
  }
  ::close(portPipe[1]);
  std::uint16_t port = 0;
  ASSERT_EQ(::read(portPipe[0], &port, sizeof port), static_cast<ssize_t>(sizeof port));
  ::close(portPipe[0]);
  ASSERT_NE(port, 0);
  {
    Client burster(port);
    ASSERT_TRUE(burster.connected());
    awaitSilentBinding(burster);
    burster.send(queryBurst());
    EXPECT_EQ(burster.readLine(), "-300,\"Device-specific error;no report from the generator\"");
    ASSERT_EQ(::kill(daemon, SIGTERM), 0);
    int status = -1;
    for (int i = 0; i < 400 && ::waitpid(daemon, &status, WNOHANG) == 0; ++i) {
      std::this_thread::sleep_for(50ms);
    }
    if (status == -1) {
      ::kill(daemon, SIGKILL);
      ::waitpid(daemon, &status, 0);
      FAIL() << "the daemon did not end within 20 s of SIGTERM";
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    std::size_t answered = 1;
    while (burster.readLine() != "<closed>") {
      ++answered;
    }
    std::cout << "the burst's queries answered before SIGTERM ended the daemon: " << answered
              << " of " << BurstQueries << '\n';
    EXPECT_LT(answered, BurstQueries) << "the daemon worked through the burst before it stopped";
  }
}

// A scope's Bode plot over a real TCP connection, against the generator --simulate serves:
// every step's frequency reaches the generator, one report each, generator 2 kept as reported.
TEST(ScpiDaemon, ServesAScopesBodeSweepToTheSimulatedGenerator) {
  DaemonRig rig;
  const auto id = rig.sim.plug(simulatedGeneratorProfile());
  Client scope(rig.port);
  ASSERT_TRUE(scope.connected());
  awaitBinding(scope);
  EXPECT_EQ(scope.query("IDN-SGLT-PRI?"), "IDN-SGLT-PRI SDG0000X");
  scope.send("C1:OUTP LOAD,50;BSWV WVTP,SINE,PHSE,0,FRQ,15000,AMP,2,OFST,0;OUTP ON\n");
  EXPECT_EQ(scope.query("C1:BSWV?"), "C1:BSWV WVTP,SINE,FRQ,15000HZ,AMP,2.191V,OFST,0V,PHSE,0");
  const double steps[] = {10,   10.8890427, 20,    50,     100, 158.489319,
                          1000, 2512.5,     10000, 100000, 1e6, 4294967.295};
  std::string sweep;
  for (const double hz : steps) {
    char line[64];
    std::snprintf(line, sizeof line, "C1:BSWV FRQ,%.10g\n", hz);
    sweep += line;
  }
  scope.send(sweep + "C1:OUTP OFF\n");  // as fast as the scope writes them, without a wait
  EXPECT_EQ(scope.query("C1:OUTP?"), "C1:OUTP OFF,LOAD,HZ,PLRT,NOR");
  EXPECT_EQ(scope.query("SYST:ERR:COUN?"), "0");

  const auto writes = rig.sim.writesTo(id);
  ASSERT_EQ(writes.size(), 2 + std::size(steps) + 1);
  const GenBlockFields startup2 = GenBlockFor(true, cwSine, 1000.0);
  for (std::size_t i = 0; i < writes.size(); ++i) {
    SCOPED_TRACE("write " + std::to_string(i + 1));
    ASSERT_EQ(writes[i].size(), ReportLength);
    TReportBuffer report{};
    std::copy(writes[i].begin(), writes[i].end(), report.begin());
    const GenBlockFields one = ReadGenBlock(GenBlockOfReport(report, 1));
    const bool last = i + 1 == writes.size();
    const double hz = i < 2 ? 15000.0 : last ? steps[std::size(steps) - 1] : steps[i - 2];
    EXPECT_EQ(one, GenBlockFor(!last, cwSine, hz)) << hz << " Hz";
    EXPECT_EQ(one.dwFreq, FreqToMilliHz(hz));
    EXPECT_EQ(ReadGenBlock(GenBlockOfReport(report, 2)), startup2);
  }
}

}  // namespace

// A real VISA client on the daemon's VXI-11: PyVISA's pure-Python backend opens
// TCPIP::127.0.0.1::INSTR, which asks the port mapper on port 111 for the core channel, against
// the daemon over a simulated generator, in a network namespace of the test's own
// (OwnNetwork.h). Where PyVISA is missing, the test is skipped with a message; with CI=true it
// fails instead.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "device/hid/sim/SimulatedBackend.h"
#include "protocol/GeneratorReading.h"
#include "scpid/ScpiDaemon.h"
#include "tests/link/GeneratorProfiles.h"
#include "tests/scpid/OwnNetwork.h"

namespace {

using namespace std::chrono_literals;
using testing_network::enterOwnNetwork;

// Debian's PyVISA is the system Python's: a python3 found first on PATH may lack it.
constexpr const char* PythonCandidates[] = {"/usr/bin/python3", "python3"};

std::string pythonWithPyvisa() {
  for (const char* python : PythonCandidates) {
    const std::string probe =
        std::string(python) + " -c 'import pyvisa, pyvisa_py' >/dev/null 2>&1";
    if (std::system(probe.c_str()) == 0) {
      return python;
    }
  }
  return {};
}

// The command's standard output and error, and whether it exited with 0.
std::pair<std::string, bool> runCommand(const std::string& command) {
  std::string output;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) {
    return {"cannot start: " + command, false};
  }
  char chunk[4096];
  while (const std::size_t got = std::fread(chunk, 1, sizeof chunk, pipe)) {
    output.append(chunk, got);
  }
  return {output, ::pclose(pipe) == 0};
}

std::vector<std::uint8_t> reportOf(const BothGenerators& settings) {
  const TReportBuffer report = outputReport(settings);
  return {report.begin(), report.end()};
}

BothGenerators startingSettings() {
  BothGenerators settings;
  settings[1] = {true, cwTriangle, 250.0};
  settings[2] = {false, cwSine, 1000.0};
  return settings;
}

TEST(Vxi11Pyvisa, OpensTcpipInstrThroughThePortMapperOnPort111) {
  const std::string python = pythonWithPyvisa();
  if (python.empty()) {
    SKIP_OR_FAIL(
        "PyVISA and its pure-Python backend are missing: apt-get install "
        "python3-pyvisa python3-pyvisa-py");
  }
  if (const std::string problem = enterOwnNetwork(); !problem.empty()) {
    SKIP_OR_FAIL(problem);
  }

  hid::SimulatedBackend sim;
  auto profile = generatorProfile();
  profile.echo = true;
  profile.inputReportOnRequest = reportOf(startingSettings());
  const auto id = sim.plug(profile);

  std::mutex logged;
  std::vector<std::string> log;
  MainLoop* loop = nullptr;
  std::promise<bool> started;
  // Made by this thread, after it entered the namespace: the daemon's thread is in it too.
  std::thread daemonThread([&] {
    MainLoop daemonLoop(makeSystemWaiter(StopSignals::Leave));
    ScpiDaemon daemon(
        daemonLoop, sim.sharedHandle(), sim.makeChangeSource(),
        scpi::Identity{"Quorvel", "Tivolan DDS Generator", "0", "test"},
        [&](const std::string& line) {
          std::lock_guard lock(logged);
          log.push_back(line);
        },
        200ms);
    const bool served = daemon.listen(ListenAddress{"127.0.0.1", false, 0}) &&
                        daemon.serveVxi11(Vxi11Settings{ListenAddress{"127.0.0.1", false, 0}});
    loop = &daemonLoop;
    started.set_value(served && daemon.vxi11().portMapperPort() == rpc::PortMapperPort);
    daemonLoop.run();
  });
  const bool serving = started.get_future().get();
  const auto [output, exited] = runCommand("timeout 300 " + python + " " TIVOLAN_VXI11_CLIENT);
  loop->post([loop] { loop->stop(); });
  daemonThread.join();
  ASSERT_TRUE(serving) << "the daemon's port mapper is not on port 111";
  {
    std::lock_guard lock(logged);
    EXPECT_NE(std::find(log.begin(), log.end(), "port mapper on 127.0.0.1:111 (TCP and UDP)"),
              log.end());
  }
  std::cout << output;
  EXPECT_TRUE(exited) << output;
  const std::string expected =
      "= idn\n"
      "Quorvel,Tivolan DDS Generator,0,test\n"
      "= set\n"
      "1\n"
      "1\n"
      "= query\n"
      "440.000;2500.000;SQU\n"
      "= error\n"
      "-114,\"Header suffix out of range;SOUR3:FREQ\"\n"
      "= status byte\n"
      "4\n"
      "-114,\"Header suffix out of range;SOUR3:FREQ\"\n"
      "= sweep\n"
      "1\n"
      "0,\"No error\"\n"
      "= lock\n"
      "1\n"
      "= closed\n";
  EXPECT_EQ(output, expected);

  // Each change one report, the other generator kept as reported.
  const auto writes = sim.writesTo(id);
  // Then the sweep's five steps, each written before *OPC? answered.
  ASSERT_EQ(writes.size(), 3u + 5u);
  BothGenerators settings = startingSettings();
  settings[1].frequencyHz = 440.0;
  EXPECT_EQ(writes[0], reportOf(settings));
  settings[2].frequencyHz = 2500.0;
  EXPECT_EQ(writes[1], reportOf(settings));
  settings[2].ctrlWord = cwSquare;
  EXPECT_EQ(writes[2], reportOf(settings));
  for (std::size_t step = 0; step < 5; ++step) {
    settings[1].frequencyHz = 100.0 * static_cast<double>(step + 1);
    EXPECT_EQ(writes[3 + step], reportOf(settings)) << "step " << step;
  }
}

}  // namespace

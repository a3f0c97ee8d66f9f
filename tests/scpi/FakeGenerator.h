// A generator for the executor's tests: it reports what it was last sent, as the virtual
// generator does, and can be made to fail each way the device link can.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "protocol/GeneratorReading.h"
#include "scpi/Instrument.h"

class FakeGenerator final : public scpi::Instrument {
 public:
  FakeGenerator() {
    BothGenerators startup;
    startup[1] = {true, cwTriangle, 2500.5};
    startup[2] = {false, cwSquare, 100.0};
    setSettings(startup);
  }

  base::Result<TReportData, Fault> state() override {
    ++stateRequests;
    if (stateFault) {
      return base::fail(*stateFault);
    }
    return data;
  }
  base::Result<void, Fault> send(const TReportBuffer& report) override {
    if (sendFault) {
      return base::fail(*sendFault);
    }
    sent.push_back(report);
    std::copy(report.begin() + 1, report.end(), data.begin());
    return {};
  }
  bool bound() const override { return !stateFault || *stateFault == Fault::NoReport; }
  std::string serialNumber() override { return bound() ? serial : std::string(); }
  Echo lastWriteEcho() override { return echo; }
  void awaitEcho() override {
    ++echoWaits;
    echo = echoAfterWait;
  }

  void setSettings(const BothGenerators& settings) {
    const TReportBuffer report = outputReport(settings);
    std::copy(report.begin() + 1, report.end(), data.begin());
  }

  TReportData data{};
  std::optional<Fault> stateFault;
  std::optional<Fault> sendFault;
  std::vector<TReportBuffer> sent;
  int stateRequests = 0;
  Echo echo = Echo::Shown;  // what the generator's reports show of the last write
  Echo echoAfterWait = Echo::Shown;
  int echoWaits = 0;
  std::string serial;  // the device's serial number string; empty: it has none
};

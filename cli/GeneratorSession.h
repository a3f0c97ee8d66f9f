// The tool's hold on the generator: the one device link, binding the first generator that opens
// (by the same identity rule as the panel) or the device the user named, with the reports it
// takes in and plug and unplug as they happen. Everything runs on the tool's one thread; the
// link's input thread hands each report over through the event loop.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/Result.h"
#include "link/FirstThatOpensBinding.h"
#include "link/GeneratorLink.h"
#include "loop/MainLoop.h"
#include "protocol/ReportLayout.h"

class GeneratorSession {
 public:
  using Clock = std::chrono::steady_clock;

  // changes may be null (nothing reports plug and unplug then). Only the device the choice admits
  // is taken: with a device path the device listed under it, whatever its product string; with a
  // serial number the generator that reports it.
  GeneratorSession(std::unique_ptr<hid::HidBackend> backend,
                   std::unique_ptr<hid::DeviceChangeSource> changes, MainLoop& loop,
                   GeneratorChoice choice);
  GeneratorSession(const GeneratorSession&) = delete;
  GeneratorSession& operator=(const GeneratorSession&) = delete;

  // Runs the first look at the devices and binds the first generator that opens; the problem
  // says why none was, for the user.
  base::Result<void, BindProblem> bind() { return binding_.bind(); }

  bool isBound() const { return link_.isBound(); }
  // True once the bound generator has gone.
  bool lostGenerator() const { return binding_.lostGenerator(); }
  const std::string& boundNode() const { return binding_.boundNode(); }

  // The data bytes of the latest report (none before the first), and how many have come.
  std::optional<TReportData> latestReport() const;
  std::uint64_t reportCount() const { return link_.latestReport().count; }
  // Serves the loop until a report after the first `seen` ones arrives, the deadline passes, the
  // generator goes or the user interrupts. True when one arrived.
  bool waitForReport(std::uint64_t seen, Clock::time_point deadline);
  // Asks the generator for its report at once (GET_REPORT); true when it answered, and the answer
  // then counts as the latest report.
  bool requestReport() { return link_.RequestInputReport().ok(); }

  // Writes the report to the bound generator, with the length it declares.
  base::Result<void, LinkProblem> write(const TReportBuffer& report) {
    return link_.SendControlReport(report);
  }

  // Watching: while none is bound, a generator that arrives is bound.
  void setBindOnArrival(bool bind) { binding_.setBindOnArrival(bind); }
  std::function<void(const TReportData&)> onReport;
  std::function<void(const std::string& node, const std::string& product)> onPlug;
  std::function<void(const std::string& node)> onUnplug;
  // A generator that arrived was bound (setBindOnArrival).
  std::function<void(const std::string& node)> onBound;

  MainLoop& loop() { return loop_; }

 private:
  MainLoop& loop_;
  GeneratorLink link_;
  FirstThatOpensBinding binding_;
};

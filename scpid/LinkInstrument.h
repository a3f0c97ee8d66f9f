// The generator as the SCPI executor sees it, over the one device link with the window's
// binding rule: the last plugged-in generator is bound as devices come and go, so the daemon
// follows a generator that is unplugged and plugged in again without a restart, and the panel can
// hold the same generator at once. With a serial number chosen (--serial), only that generator is
// bound, whenever it is plugged in; every other one is left closed, for the panel or another
// daemon.
//
// The state comes from the generator when asked (GET_REPORT); from a generator that does not
// answer that, from the last report it sent since it was bound (or the last the daemon wrote, which
// a generator reports back as it came), and without either, from the next report within
// reportWait. Everything runs on the poll loop's thread.
//
// A write counts as done (*OPC?) once a report of the generator's after it shows both
// generators' settings as written (on/off, waveform, frequency): its answer to GET_REPORT, asked
// at once, or the report it sends by itself. A generator that has sent no report since it was
// bound has nothing to show: its write is done once written. Without such a report within
// ReportConfirmWait (the daemon's tests give another) of the write the write is missing, and *OPC?
// says so.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "link/FollowDevicesBinding.h"
#include "link/GeneratorChoice.h"
#include "link/GeneratorLink.h"
#include "loop/MainLoop.h"
#include "scpi/Instrument.h"

// How long a write may wait for the generator's report to show it.
inline constexpr std::chrono::milliseconds ReportConfirmWait{2000};

class LinkInstrument final : public scpi::Instrument {
 public:
  LinkInstrument(MainLoop& loop, std::unique_ptr<hid::HidBackend> backend,
                 std::unique_ptr<hid::DeviceChangeSource> changes,
                 std::chrono::milliseconds reportWait, std::function<void(const std::string&)> log,
                 GeneratorChoice choice = {},
                 std::chrono::milliseconds confirmWait = ReportConfirmWait);

  base::Result<TReportData, Fault> state() override;
  base::Result<void, Fault> send(const TReportBuffer& report) override;
  bool bound() const override { return link_.isBound(); }
  std::string serialNumber() override;
  // With a serial number chosen, no generator bound says which one is awaited.
  std::string faultDetail(Fault fault) override;
  Echo lastWriteEcho() override;
  void awaitEcho() override;
  // When a Pending write turns Missing; nothing while none waits.
  std::optional<MainLoop::Clock::time_point> echoDeadline() const;
  // Hears of each report the generator sends (a write's echo may be in it).
  void onReport(std::function<void()> heard) { reportHeard_ = std::move(heard); }

 private:
  // Logs a change of the bound generator, and forgets what the one before reported: of the
  // link's reports, only those after the first reportsBefore count for the new one.
  void noticeBinding(std::uint64_t reportsBefore);
  void noticeBinding() { noticeBinding(link_.latestReport().count); }
  // The state the generator runs as the daemon knows it: the latest of its report since it was
  // bound and the report the daemon last wrote to it.
  std::optional<TReportData> knownState() const;
  Fault absence() const { return hadGenerator_ ? Fault::Unplugged : Fault::NotBound; }

  MainLoop& loop_;
  const GeneratorChoice choice_;
  GeneratorLink link_;
  FollowDevicesBinding binding_;
  std::chrono::milliseconds reportWait_;
  std::chrono::milliseconds confirmWait_;
  std::function<void(const std::string&)> log_;
  std::string boundKey_;  // node and instance tag of the bound generator; empty: none
  std::string refusedNode_;
  bool hadGenerator_ = false;
  // The link's report count when the bound generator was noticed.
  std::uint64_t reportsBeforeBinding_ = 0;
  // What the daemon last wrote to the bound generator, and the link's report count then.
  std::optional<TReportData> written_;
  std::uint64_t reportsBeforeWrite_ = 0;
  MainLoop::Clock::time_point writtenAt_;
  bool echoShown_ = true;  // the last write's echo has come (or nothing waits for one)
  std::function<void()> reportHeard_;
};

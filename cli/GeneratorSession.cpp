#include "cli/GeneratorSession.h"

#include <algorithm>
#include <utility>

GeneratorSession::GeneratorSession(std::unique_ptr<hid::HidBackend> backend,
                                   std::unique_ptr<hid::DeviceChangeSource> changes, MainLoop& loop,
                                   GeneratorChoice choice)
    : loop_(loop),
      link_(loop, std::move(backend), std::move(changes)),
      binding_(link_, std::move(choice)) {
  GeneratorLink::Events& events = link_.events;
  events.ProcessMessages = [this] { loop_.runPending(); };
  events.Report = [this](const TReportBuffer& /*HidInReport*/) {
    if (onReport) {
      onReport(*latestReport());
    }
  };
  // Read errors of a gone device come before its unplug; the unplug is what the tool reports.
  events.Plug = [this](const std::string& node, const std::string& product) {
    if (onPlug) {
      onPlug(node, product);
    }
  };
  events.Unplug = [this](const std::string& node) {
    if (onUnplug) {
      onUnplug(node);
    }
  };
  events.Bound = [this](const std::string& node) {
    if (onBound) {
      onBound(node);
    }
  };
}

std::optional<TReportData> GeneratorSession::latestReport() const {
  const LatestReport latest = link_.latestReport();
  if (latest.count == 0) {
    return std::nullopt;
  }
  TReportData data{};
  std::copy(latest.HidInReport.begin() + ReportIdBytes, latest.HidInReport.end(), data.begin());
  return data;
}

bool GeneratorSession::waitForReport(std::uint64_t seen, Clock::time_point deadline) {
  return loop_.runUntil(deadline, [&] { return reportCount() > seen || lostGenerator(); }) &&
         reportCount() > seen;
}

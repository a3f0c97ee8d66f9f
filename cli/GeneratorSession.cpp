#include "cli/GeneratorSession.h"

#include <algorithm>
#include <utility>

GeneratorSession::GeneratorSession(std::unique_ptr<hid::HidBackend> backend,
                                   std::unique_ptr<hid::DeviceChangeSource> changes, MainLoop& loop,
                                   std::optional<std::string> devicePath)
    : loop_(loop),
      link_(loop, std::move(backend), std::move(changes), BindingRule::FirstThatOpens,
            std::move(devicePath)) {
  GeneratorLink::Events& events = link_.events;
  events.ProcessMessages = [this] { loop_.runPending(); };
  events.Report = [this](const TReportBuffer& report) {
    TReportData data{};
    std::copy(report.begin() + 1, report.end(), data.begin());
    latest_ = data;
    ++reportCount_;
    if (onReport) {
      onReport(data);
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

bool GeneratorSession::waitForReport(std::uint64_t seen, Clock::time_point deadline) {
  return loop_.runUntil(deadline, [&] { return reportCount_ > seen || lostGenerator(); }) &&
         reportCount_ > seen;
}

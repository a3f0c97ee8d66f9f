#include "scpid/LinkInstrument.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "device/hid/HidDevice.h"
#include "device/hid/WideText.h"
#include "link/GeneratorOpenFailureText.h"
#include "protocol/GeneratorReading.h"
#include "scpi/IdentityField.h"

namespace {

// The key noticeBinding keeps for a device: its node and instance tag.
std::string bindingKey(const hid::HidDevice* device) {
  return device != nullptr ? device->instanceId() + "#" + device->instanceTag() : std::string();
}

// Whether key is device's, read in place: every line asks this, and a key built for the
// comparison would be an allocation for each of them.
bool isBindingKeyOf(const std::string& key, const hid::HidDevice* device) {
  if (device == nullptr) {
    return key.empty();
  }
  const std::string& node = device->instanceId();
  const std::string& tag = device->instanceTag();
  return key.size() == node.size() + 1 + tag.size() && key.compare(0, node.size(), node) == 0 &&
         key[node.size()] == '#' && key.compare(node.size() + 1, tag.size(), tag) == 0;
}

// Whether a report's data shows both generators as written: what the generator runs, not the
// report's other bytes.
bool showsSettings(const TReportData& reported, const TReportData& written) {
  for (int gen = 1; gen <= GenCount; ++gen) {
    const GeneratorReading a = readGenerator(reported, gen);
    const GeneratorReading b = readGenerator(written, gen);
    if (a.running != b.running || a.ctrlWord != b.ctrlWord || a.milliHz != b.milliHz) {
      return false;
    }
  }
  return true;
}

}  // namespace

LinkInstrument::LinkInstrument(MainLoop& loop, std::unique_ptr<hid::HidBackend> backend,
                               std::unique_ptr<hid::DeviceChangeSource> changes,
                               std::chrono::milliseconds reportWait,
                               std::function<void(const std::string&)> log, GeneratorChoice choice,
                               std::chrono::milliseconds confirmWait)
    : loop_(loop),
      choice_(std::move(choice)),
      link_(loop, std::move(backend), std::move(changes)),
      binding_(link_, choice_),
      reportWait_(reportWait),
      confirmWait_(confirmWait),
      log_(std::move(log)) {
  GeneratorLink::Events& events = link_.events;
  events.UpdateControlStates = [this] { noticeBinding(); };
  // The report that reaches here counts already: a generator bound by it owns it.
  events.Report = [this](const TReportBuffer& /*HidInReport*/) {
    noticeBinding(link_.latestReport().count - 1);
    if (!echoShown_ && reportHeard_) {
      reportHeard_();
    }
  };
  // Only the hand-overs: a rebinding pass must not serve the clients in the middle of a line.
  events.ProcessMessages = [this] { loop_.runPosted(); };
  events.RunHandler = [this](const std::function<void()>& handler) {
    try {
      handler();
    } catch (const std::exception& error) {
      log_(std::string("error in the device link: ") + error.what());
    }
  };
  events.GeneratorRefused = [this](const hid::HidDevice* refused) {
    const std::string node = refused != nullptr ? refused->instanceId() : std::string();
    if (node != refusedNode_ && refused != nullptr && refused->openFailure()) {
      log_(generatorOpenFailureText(node, *refused->openFailure()));
    }
    refusedNode_ = node;
  };
}

void LinkInstrument::noticeBinding(std::uint64_t reportsBefore) {
  const hid::HidDevice* device = bound() ? link_.boundDevice() : nullptr;
  if (isBindingKeyOf(boundKey_, device)) {
    return;
  }
  const std::string key = bindingKey(device);
  reportsBeforeBinding_ = reportsBefore;
  written_.reset();
  if (device != nullptr) {
    // As *IDN? gives it: the device's text never reaches the log raw.
    const auto serial = scpi::identityField(serialNumber());
    log_("generator bound: " + device->instanceId() +
         (serial ? ", serial number " + *serial : std::string()));
    hadGenerator_ = true;
  } else {
    log_("generator gone: " + boundKey_.substr(0, boundKey_.find('#')));
  }
  boundKey_ = key;
}

std::string LinkInstrument::serialNumber() {
  return link_.boundSerialNumber();
}

std::string LinkInstrument::faultDetail(Fault fault) {
  if (fault == Fault::NotBound && choice_.serialNumber) {
    // The serial number comes from the command line, but an error message is one SCPI string.
    return scpi::identityField(choice_.noneFoundText()).value_or(std::string(faultText(fault)));
  }
  return scpi::Instrument::faultDetail(fault);
}

std::optional<TReportData> LinkInstrument::knownState() const {
  const LatestReport latest = link_.latestReport();
  if (written_ && latest.count <= reportsBeforeWrite_) {
    return written_;
  }
  if (latest.count <= reportsBeforeBinding_) {
    return std::nullopt;  // nothing since the generator was bound
  }
  TReportData data{};
  std::copy(latest.HidInReport.begin() + ReportIdBytes, latest.HidInReport.end(), data.begin());
  return data;
}

base::Result<TReportData, scpi::Instrument::Fault> LinkInstrument::state() {
  noticeBinding();
  if (!bound()) {
    return base::fail(absence());
  }
  if (link_.RequestInputReport() && knownState()) {
    return *knownState();
  }
  if (const auto known = knownState()) {
    return *known;
  }
  const std::uint64_t seen = link_.latestReport().count;
  loop_.serveHandOversUntil(MainLoop::Clock::now() + reportWait_,
                            [&] { return link_.latestReport().count > seen || !bound(); });
  noticeBinding();
  if (!bound()) {
    return base::fail(absence());
  }
  if (const auto known = knownState()) {
    return *known;
  }
  return base::fail(Fault::NoReport);
}

base::Result<void, scpi::Instrument::Fault> LinkInstrument::send(const TReportBuffer& report) {
  noticeBinding();
  const auto written = link_.SendControlReport(report);
  if (written) {
    // What the generator runs now, until it says otherwise: a generator that neither answers
    // GET_REPORT nor sends by itself must not have an older state sent back to it.
    written_.emplace();
    std::copy(report.begin() + ReportIdBytes, report.end(), written_->begin());
    reportsBeforeWrite_ = link_.latestReport().count;
    writtenAt_ = MainLoop::Clock::now();
    echoShown_ = false;
    return {};
  }
  switch (written.problem()) {
    case LinkProblem::NotBound:
      return base::fail(absence());
    case LinkProblem::NoOutputReport:
    case LinkProblem::WriteFailed:
    case LinkProblem::NoAnswer:
      break;
  }
  return base::fail(Fault::WriteFailed);
}

scpi::Instrument::Echo LinkInstrument::lastWriteEcho() {
  noticeBinding();
  if (echoShown_ || !written_) {
    return Echo::Shown;  // nothing written since the binding waits for a report
  }
  if (!bound()) {
    return Echo::Missing;
  }
  const auto shown = [this] {
    const LatestReport latest = link_.latestReport();
    if (latest.count <= reportsBeforeWrite_) {
      return false;
    }
    TReportData data{};
    std::copy(latest.HidInReport.begin() + ReportIdBytes, latest.HidInReport.end(), data.begin());
    return showsSettings(data, *written_);
  };
  if (shown()) {
    echoShown_ = true;
    return Echo::Shown;
  }
  // A generator that answers GET_REPORT tells at once; its answer counts as its report.
  if (link_.RequestInputReport() && shown()) {
    echoShown_ = true;
    return Echo::Shown;
  }
  if (link_.latestReport().count <= reportsBeforeBinding_) {
    return Echo::Silent;
  }
  if (MainLoop::Clock::now() >= writtenAt_ + confirmWait_) {
    return Echo::Missing;
  }
  return Echo::Pending;
}

void LinkInstrument::awaitEcho() {
  loop_.serveHandOversUntil(writtenAt_ + confirmWait_,
                            [this] { return lastWriteEcho() != Echo::Pending; });
}

std::optional<MainLoop::Clock::time_point> LinkInstrument::echoDeadline() const {
  if (echoShown_ || !written_) {
    return std::nullopt;
  }
  return writtenAt_ + confirmWait_;
}

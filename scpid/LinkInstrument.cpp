#include "scpid/LinkInstrument.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "device/hid/HidDevice.h"
#include "device/hid/WideText.h"
#include "link/GeneratorOpenFailureText.h"
#include "scpi/IdentityField.h"

LinkInstrument::LinkInstrument(MainLoop& loop, std::unique_ptr<hid::HidBackend> backend,
                               std::unique_ptr<hid::DeviceChangeSource> changes,
                               std::chrono::milliseconds reportWait,
                               std::function<void(const std::string&)> log)
    : loop_(loop),
      link_(loop, std::move(backend), std::move(changes), BindingRule::FollowDevices),
      reportWait_(reportWait),
      log_(std::move(log)) {
  GeneratorLink::Events& events = link_.events;
  events.UpdateControlStates = [this] { noticeBinding(); };
  events.Report = [this](const TReportBuffer& report) {
    noticeBinding();
    TReportData data{};
    std::copy(report.begin() + ReportIdBytes, report.end(), data.begin());
    latest_ = data;
    ++reportCount_;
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

void LinkInstrument::noticeBinding() {
  const hid::HidDevice* device = bound() ? link_.MyHidDev : nullptr;
  const std::string key =
      device != nullptr ? device->instanceId() + "#" + device->instanceTag() : std::string();
  if (key == boundKey_) {
    return;
  }
  latest_.reset();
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
  return bound() ? hid::utf8FromUtf16(link_.MyHidDev->SerialNumber()) : std::string();
}

base::Result<TReportData, scpi::Instrument::Fault> LinkInstrument::state() {
  noticeBinding();
  if (!bound()) {
    return base::fail(absence());
  }
  if (link_.RequestInputReport() && latest_) {
    return *latest_;
  }
  if (latest_) {
    return *latest_;
  }
  const std::uint64_t seen = reportCount_;
  loop_.serveHandOversUntil(MainLoop::Clock::now() + reportWait_,
                            [&] { return reportCount_ > seen || !bound(); });
  noticeBinding();
  if (!bound()) {
    return base::fail(absence());
  }
  if (latest_) {
    return *latest_;
  }
  return base::fail(Fault::NoReport);
}

base::Result<void, scpi::Instrument::Fault> LinkInstrument::send(const TReportBuffer& report) {
  noticeBinding();
  switch (link_.SendControlReport(report)) {
    case SendOutcome::Written:
      // What the generator runs now, until it says otherwise: a generator that neither answers
      // GET_REPORT nor sends by itself must not have an older state sent back to it.
      latest_.emplace();
      std::copy(report.begin() + ReportIdBytes, report.end(), latest_->begin());
      return {};
    case SendOutcome::NotBound:
      return base::fail(absence());
    case SendOutcome::NoOutputReport:
    case SendOutcome::WriteFailed:
      break;
  }
  return base::fail(Fault::WriteFailed);
}

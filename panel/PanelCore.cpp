// The panel core's start, its end, and how the window's and the link's events reach its
// handlers.
#include "panel/PanelCore.h"

#include <exception>
#include <utility>

#include "device/hid/HidDevice.h"
#include "device/hid/WideText.h"
#include "panel/PanelTexts.h"
#include "protocol/ControlReport.h"

namespace panel {

namespace {

// An error's text, whole: the message box wraps it.
constexpr std::size_t ErrorTextMaxUnits = 4096;

}  // namespace

PanelCore::PanelCore(PanelView& view, std::unique_ptr<hid::EventLoop> loop,
                     std::unique_ptr<hid::HidBackend> backend,
                     std::unique_ptr<hid::DeviceChangeSource> changes)
    : GenState(InitGeneratorState()),
      view_(view),
      loop_(std::move(loop)),
      link_(*loop_, std::move(backend), std::move(changes)),
      binding_(link_) {
  attached_.fill(true);
  GeneratorLink::Events& events = link_.events;
  events.UpdateControlStates = [this] { UpdateControlStates(); };
  events.Report = [this](const TReportBuffer& HidInReport) { receiveReport(HidInReport); };
  events.ReadError = [this](hid::HidDevice& HidDev, std::uint32_t Error) {
    showReadError(HidDev, Error);
  };
  events.GeneratorRefused = [this](const hid::HidDevice* refused) {
    showWhyNoGeneratorIsTaken(refused);
  };
  events.ProcessMessages = [this] { view_.ProcessMessages(); };
  events.RunHandler = [this](const std::function<void()>& handler) { RunHandler(handler); };
}

PanelCore::~PanelCore() = default;

void PanelCore::FormCreate() {
  // The start-up state: nothing detected, both report buffers clear, both generators on, sine,
  // 1000.0 Hz. The generator's reports carry no report ID, so byte 0 of both buffers stays 0.
  link_.clearDetection();
  HidOutReport = {};
  GenState = InitGeneratorState();
}

void PanelCore::FormShow() {
  // The pump runs the controller's first rescan, a rebinding pass binds a generator if one is
  // present, then the device-change handler runs on the window's behalf.
  binding_.Hid_Reset(true);
  binding_.HidCtl1DeviceChange();
}

void PanelCore::FormClose() {
  link_.forgetBoundDevice();
}

void PanelCore::ControlEvent(ControlId sender) {
  if (ChangeHandlerAttached(sender)) {
    RunHandler([&] { seFreq1Change(sender); });
  }
}

void PanelCore::LabelDoubleClick() {
  RunHandler([&] { lblDeviceStateDblClick(); });
}

bool PanelCore::ChangeHandlerAttached(ControlId control) const {
  return attached_.at(ControlIndex(control));
}

void PanelCore::RunHandler(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& error) {
    const std::u16string text = hid::utf16FromUtf8(error.what(), ErrorTextMaxUnits);
    // Also in the log, for a bench where nobody watches the screen.
    view_.Log(text);
    view_.ShowHandlerError(text);
  }
}

void PanelCore::receiveReport(const TReportBuffer& HidInReport) {
  GenState = DecodeInReport(HidInReport, GenState);
  ApplyGenStateToControls();
}

void PanelCore::showReadError(hid::HidDevice& HidDev, std::uint32_t Error) {
  view_.SetStatusText(MessagePanel, ReadErrorText(HidDev.ProductName(), Error));
}

void PanelCore::showWhyNoGeneratorIsTaken(const hid::HidDevice* refused) {
  std::u16string text;
  if (refused != nullptr && refused->openFailure()) {
    text = OpenFailureText(refused->instanceId(), *refused->openFailure());
  }
  if (text == openFailureShown_) {
    return;
  }
  openFailureShown_ = text;
  // An empty text, once the generator is taken or gone, clears what was shown.
  view_.SetStatusText(MessagePanel, text);
  if (!text.empty()) {
    view_.Log(text);
  }
}

}  // namespace panel

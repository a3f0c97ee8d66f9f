#include "device/hid/HidDevice.h"

#include <span>
#include <utility>

#include "device/hid/HidDeviceController.h"

namespace hid {

namespace {

// The longest string a device reports, as Windows' HID services cut it.
constexpr std::size_t MaxDeviceStringLength = 254;
constexpr char16_t HighSurrogateFirst = 0xD800;
constexpr char16_t HighSurrogateLast = 0xDBFF;

}  // namespace

HidDevice::HidDevice(HidDeviceController& controller, BackendDeviceInfo info, std::uint64_t serial,
                     ReadTiming timing)
    : OnUnplug(controller.OnDeviceUnplug),
      controller_(&controller),
      instanceId_(std::move(info.instanceId)),
      instanceTag_(std::move(info.instanceTag)),
      attributes_{info.vendorId, info.productId},
      serial_(serial),
      timing_(timing),
      onData_(controller.OnDeviceData),
      onDataError_(controller.OnDeviceDataError) {}

HidDevice::~HidDevice() = default;

std::u16string HidDevice::ProductName() {
  return readDeviceString(productName_, &HidBackend::productString);
}

std::u16string HidDevice::SerialNumber() {
  return readDeviceString(serialNumber_, &HidBackend::serialNumberString);
}

std::u16string HidDevice::readDeviceString(std::optional<std::u16string>& kept,
                                           DeviceStringRead read) {
  if (kept) {
    return *kept;
  }
  // A free device is read only while a notification reports it, so that merely looking at the
  // list does not open every device of the machine.
  if (!pluggedIn_ || !(checkedOut_ || isBeingReported())) {
    return {};
  }
  auto text = (controller_->backend_.get()->*read)(instanceId_);
  if (!text || text->empty()) {
    return {};  // not kept: the next request reads again
  }
  if (text->size() > MaxDeviceStringLength) {
    // Never half a character: a pair of UTF-16 units cut after its first unit would leave a
    // lone surrogate.
    const char16_t lastKept = (*text)[MaxDeviceStringLength - 1];
    const bool splitsPair = lastKept >= HighSurrogateFirst && lastKept <= HighSurrogateLast;
    text->resize(splitsPair ? MaxDeviceStringLength - 1 : MaxDeviceStringLength);
  }
  kept = std::move(text);
  return *kept;
}

bool HidDevice::CheckOut() {
  return controller_->checkOut(*this);
}

HidCaps HidDevice::Caps() {
  if (caps_) {
    return *caps_;
  }
  if (!pluggedIn_) {
    return {};
  }
  const HidCaps caps = controller_->backend_->caps(instanceId_);
  // All zeros means unreadable: not kept, so a later request may read them.
  if (caps.InputReportByteLength != 0 || caps.OutputReportByteLength != 0) {
    caps_ = caps;
  }
  return caps;
}

bool HidDevice::WriteFile(const std::uint8_t* Report, std::uint32_t ToWrite,
                          std::uint32_t& BytesWritten) {
  BytesWritten = 0;
  if (!openConnection()) {
    return false;
  }
  const auto written = connection_->write(std::span(Report, ToWrite));
  if (!written) {
    return false;
  }
  BytesWritten = static_cast<std::uint32_t>(*written);
  return true;
}

std::optional<std::size_t> HidDevice::GetInputReport(std::uint8_t* Report, std::uint32_t Length) {
  if (!openConnection()) {
    return std::nullopt;
  }
  return connection_->getInputReport(std::span(Report, Length));
}

void HidDevice::SetOnData(DataHandler handler) {
  onData_ = std::move(handler);
  startReadThreadIfPossible();
}

void HidDevice::SetOnDataError(DataErrorHandler handler) {
  onDataError_ = std::move(handler);
}

bool HidDevice::openConnection() {
  if (connection_) {
    return true;
  }
  if (!pluggedIn_) {
    return false;
  }
  OpenResult opened = controller_->backend_->open(instanceId_);
  connection_ = std::move(opened.connection);
  if (connection_) {
    openFailure_.reset();
  } else {
    openFailure_ = std::move(opened.failure);
  }
  return connection_ != nullptr;
}

void HidDevice::startReadThreadIfPossible() {
  if (readThread_ || !checkedOut_ || checkingIn_ || !pluggedIn_ || !onData_) {
    return;
  }
  if (!openConnection()) {
    return;  // cannot be opened: no input thread
  }
  const std::uint16_t reportLength = Caps().InputReportByteLength;
  if (reportLength == 0) {
    return;  // the device declares no input report, so there is nothing to read
  }
  readThread_ = std::make_unique<HidDeviceReadThread>(
      *connection_, reportLength, controller_->loop_, timing_,
      HidDeviceReadThread::Handlers{
          [this](const std::uint8_t* report, std::size_t length) { deliverReport(report, length); },
          [this](std::uint32_t errorCode) { deliverReadFailure(errorCode); }});
}

void HidDevice::deliverReport(const std::uint8_t* report, std::size_t length) {
  if (!onData_) {
    return;
  }
  HidDeviceController::DispatchScope dispatch(*controller_);
  // A copy: the handler may replace itself while it runs.
  const DataHandler handler = onData_;
  handler(*this, report[0], report + 1, static_cast<std::uint16_t>(length - 1));
}

void HidDevice::deliverReadFailure(std::uint32_t errorCode) {
  if (!onDataError_) {
    return;
  }
  HidDeviceController::DispatchScope dispatch(*controller_);
  const DataErrorHandler handler = onDataError_;
  handler(*this, errorCode);
}

}  // namespace hid

// The link's construction, its identity check, how its handlers are run, and the control reports
// between a program and the bound generator, in both directions.
#include "link/GeneratorLink.h"

#include <algorithm>
#include <stdexcept>
#include <utility>
#include <vector>

#include "device/hid/HidDevice.h"
#include "device/hid/WideText.h"
#include "protocol/GeneratorIdentity.h"
#include "protocol/ReportLayout.h"

namespace {

// Whoever builds the link chooses where its devices come from; there is no default to fall back
// on, and a missing backend would only surface at the first rescan.
std::unique_ptr<hid::HidBackend> required(std::unique_ptr<hid::HidBackend> backend) {
  if (!backend) {
    throw std::invalid_argument("GeneratorLink: no HID backend given");
  }
  return backend;
}

}  // namespace

GeneratorLink::GeneratorLink(hid::EventLoop& loop, std::unique_ptr<hid::HidBackend> backend,
                             std::unique_ptr<hid::DeviceChangeSource> changes)
    : HidCtl1(required(std::move(backend)), loop, std::move(changes)) {
  HidCtl1.OnDeviceData = deviceDataHandler();
  HidCtl1.OnDeviceDataError = [this](hid::HidDevice& d, std::uint32_t error) {
    runHandler([&] { HidCtl1DeviceDataError(d, error); });
  };
}

GeneratorLink::~GeneratorLink() {
  // The program that holds the link is partly gone by now (its members declared after the link
  // are): anything said on the way out must not reach it.
  events = {};
}

void GeneratorLink::runHandler(const std::function<void()>& handler) {
  if (events.RunHandler) {
    events.RunHandler(handler);
  } else {
    handler();
  }
}

hid::DataHandler GeneratorLink::deviceDataHandler() {
  return [this](hid::HidDevice& d, std::uint8_t reportId, const std::uint8_t* data,
                std::uint16_t size) {
    // One reference to the report's parts: a handler this small is held without an allocation
    // for each report.
    const ReportParts report{d, reportId, data, size};
    runHandler([this, &report] { deliver(report); });
  };
}

bool GeneratorLink::IsGeneratorDevice(hid::HidDevice& HidDev) {
  // The IDs first: the product string is read from the device only for a device that has them.
  if (!HasGeneratorIds(HidDev.Attributes().VendorID, HidDev.Attributes().ProductID)) {
    return false;
  }
  return ProductNameHasGeneratorTag(HidDev.ProductName());
}

std::string GeneratorLink::boundSerialNumber() {
  return isBound() ? hid::utf8FromUtf16(MyHidDev->SerialNumber()) : std::string();
}

std::u16string GeneratorLink::boundProductName() {
  return isBound() ? MyHidDev->ProductName() : std::u16string();
}

void GeneratorLink::clearDetection() {
  bHidDetected = false;
  HidInReport = {};
}

base::Result<void, LinkProblem> GeneratorLink::SendControlReport(
    const TReportBuffer& HidOutReport) {
  if (!isBound()) {
    return base::fail(LinkProblem::NotBound);
  }
  // The device declares its output length, report-ID byte included; never send past the buffer.
  // A device that declares none gets a write of no bytes.
  const std::uint32_t declared = MyHidDev->Caps().OutputReportByteLength;
  const auto toWrite = std::min<std::uint32_t>(declared, HidOutReport.size());
  // A failed write is not retried here: the next change sends the whole report again.
  if (!MyHidDev->WriteFile(HidOutReport.data(), toWrite, dwWritten)) {
    return base::fail(LinkProblem::WriteFailed);
  }
  if (toWrite == 0) {
    return base::fail(LinkProblem::NoOutputReport);
  }
  return {};
}

base::Result<void, LinkProblem> GeneratorLink::RequestInputReport() {
  if (!isBound()) {
    return base::fail(LinkProblem::NotBound);
  }
  // Room for the report the device declares, and never less than the generator's; cleared, as a
  // new buffer would be, and kept from one request to the next.
  std::vector<std::uint8_t>& answer = requestedReport_;
  answer.assign(std::max<std::size_t>(MyHidDev->Caps().InputReportByteLength, ReportLength), 0);
  const auto length =
      MyHidDev->GetInputReport(answer.data(), static_cast<std::uint32_t>(answer.size()));
  if (!length || *length <= ReportIdBytes) {
    return base::fail(LinkProblem::NoAnswer);
  }
  const auto dataBytes = static_cast<std::uint16_t>(*length - ReportIdBytes);
  // Under the same guard as a report the generator sends: a handler's error ends in the
  // program's report, not in its caller.
  const ReportParts report{*MyHidDev, answer[0], answer.data() + ReportIdBytes, dataBytes};
  runHandler([this, &report] { deliver(report); });
  if (dataBytes < ReportDataLength) {
    return base::fail(LinkProblem::NoAnswer);
  }
  return {};
}

void GeneratorLink::deliver(const ReportParts& report) {
  HidCtl1DeviceData(report.device, report.reportId, report.data, report.size);
}

void GeneratorLink::HidCtl1DeviceData(const hid::HidDevice& HidDev, std::uint8_t /*ReportID*/,
                                      const std::uint8_t* Data, std::uint16_t Size) {
  // Only the bound generator speaks for the program: a second checked-out device would otherwise
  // show its settings while the user's changes go to the bound one.
  if (&HidDev != MyHidDev) {
    return;
  }
  // A report shorter than the generator's is not one of its reports; never read past Size.
  if (Size < ReportDataLength) {
    return;
  }
  if (bHidDetected) {
    std::copy_n(Data, ReportDataLength, HidInReport.begin() + 1);
  }
  ++reportCount_;
  if (events.Report) {
    events.Report(HidInReport);
  }
}

void GeneratorLink::HidCtl1DeviceDataError(hid::HidDevice& HidDev, std::uint32_t Error) {
  if (events.ReadError) {
    events.ReadError(HidDev, Error);
  }
}

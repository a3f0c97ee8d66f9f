// Control reports between a program and the bound generator, in both directions.
#include <algorithm>
#include <vector>

#include "device/hid/HidDevice.h"
#include "link/GeneratorLink.h"
#include "protocol/ReportLayout.h"

SendOutcome GeneratorLink::SendControlReport(const TReportBuffer& HidOutReport) {
  if (!bHidDetected) {
    return SendOutcome::NotBound;
  }
  if (MyHidDev == nullptr) {
    return SendOutcome::NotBound;
  }
  // The device declares its output length, report-ID byte included; never send past the buffer.
  // A device that declares none gets a write of no bytes.
  const std::uint32_t declared = MyHidDev->Caps().OutputReportByteLength;
  const auto toWrite = std::min<std::uint32_t>(declared, HidOutReport.size());
  // A failed write is not retried here: the next change sends the whole report again.
  if (!MyHidDev->WriteFile(HidOutReport.data(), toWrite, dwWritten)) {
    return SendOutcome::WriteFailed;
  }
  return toWrite == 0 ? SendOutcome::NoOutputReport : SendOutcome::Written;
}

bool GeneratorLink::RequestInputReport() {
  if (!bHidDetected || MyHidDev == nullptr) {
    return false;
  }
  // Room for the report the device declares, and never less than the generator's.
  std::vector<std::uint8_t> answer(
      std::max<std::size_t>(MyHidDev->Caps().InputReportByteLength, ReportLength));
  const auto length =
      MyHidDev->GetInputReport(answer.data(), static_cast<std::uint32_t>(answer.size()));
  if (!length || *length <= ReportIdBytes) {
    return false;
  }
  const auto dataBytes = static_cast<std::uint16_t>(*length - ReportIdBytes);
  HidCtl1DeviceData(*MyHidDev, answer[0], answer.data() + ReportIdBytes, dataBytes);
  return dataBytes >= ReportDataLength;
}

void GeneratorLink::HidCtl1DeviceData(hid::HidDevice& HidDev, std::uint8_t /*ReportID*/,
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
  if (events.Report) {
    events.Report(HidInReport);
  }
}

void GeneratorLink::HidCtl1DeviceDataError(hid::HidDevice& HidDev, std::uint32_t Error) {
  if (events.ReadError) {
    events.ReadError(HidDev, Error);
  }
}

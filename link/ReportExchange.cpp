// Control reports between the window and the bound generator, in both directions.
#include <algorithm>
#include <string>

#include "link/DeviceLink.h"
#include "protocol/ControlReport.h"
#include "protocol/GenState.h"

std::uint32_t dwWritten = 0;

void TDeviceLink::SendControlReport() {
  if (!bHidDetected) {
    return;
  }
  if (MyHidDev == nullptr) {
    return;
  }
  // The device declares its output length, report-ID byte included; never send past the buffer.
  const std::uint32_t declared = MyHidDev->Caps().OutputReportByteLength;
  const auto toWrite = std::min<std::uint32_t>(declared, HidOutReport.size());
  // A failed write is not retried or shown: the next change sends the whole report again.
  MyHidDev->WriteFile(HidOutReport.data(), toWrite, dwWritten);
}

void TDeviceLink::HidCtl1DeviceData(hid::HidDevice& HidDev, std::uint8_t /*ReportID*/,
                                    const std::uint8_t* Data, std::uint16_t Size) {
  // Only the bound generator speaks for the window: a second checked-out device would otherwise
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
  DecodeInReport();
  ApplyGenStateToControls();
}

void TDeviceLink::HidCtl1DeviceDataError(hid::HidDevice& HidDev, std::uint32_t Error) {
  const std::string code = std::to_string(Error);
  std::u16string text = u"HID Error: " + HidDev.ProductName() + u" ";
  text.append(code.begin(), code.end());
  ShowStatusMessage(text);
}

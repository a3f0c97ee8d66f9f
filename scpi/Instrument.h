// What the SCPI executor needs of the generator: its state now, and a control report sent to it.
// The daemon's instrument is the device link; the tests give a fake that records what it is sent.
#pragma once

#include <string>
#include <string_view>

#include "base/Result.h"
#include "protocol/ReportLayout.h"

namespace scpi {

class Instrument {
 public:
  // Why the generator could not be asked or told.
  enum class Fault {
    NotBound,     // no generator is bound (none plugged in, or none could be opened)
    Unplugged,    // the bound generator went
    NoReport,     // the generator gave no report when asked, nor one by itself
    WriteFailed,  // the report could not be written
  };

  virtual ~Instrument() = default;
  // The generator's state now: the data bytes of its input report.
  virtual base::Result<TReportData, Fault> state() = 0;
  // Writes both generators' settings as one control report.
  virtual base::Result<void, Fault> send(const TReportBuffer& report) = 0;
  // True while a generator is bound.
  virtual bool bound() const = 0;
  // The bound generator's serial number string, UTF-8 as the device gives it; empty when none is
  // bound or it has none.
  virtual std::string serialNumber() = 0;
  // The detail of the device-specific error a fault gives: faultText's, unless the instrument
  // has more to say (which generator it waits for).
  virtual std::string faultDetail(Fault fault);
};

// The detail of the device-specific error a fault gives ("no generator bound").
std::string_view faultText(Instrument::Fault fault);

}  // namespace scpi

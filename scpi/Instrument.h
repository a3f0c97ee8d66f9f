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

  // Whether the generator's own report shows what was last sent to it, as *OPC? asks.
  enum class Echo {
    Shown,    // a report since the write shows it, or nothing was sent since the binding
    Pending,  // no report shows it yet
    Silent,   // the generator has not reported since it was bound: the written report is all
    Missing,  // no report showed it within the bound wait after the write, or the generator went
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
  // The echo of the last write; an instrument whose writes take at once is always Shown.
  virtual Echo lastWriteEcho() { return Echo::Shown; }
  // Waits, serving the generator's hand-overs only, until lastWriteEcho() is no longer Pending,
  // for callers that cannot hold a line (VXI-11).
  virtual void awaitEcho() {}
};

// The detail of the device-specific error a fault gives ("no generator bound").
std::string_view faultText(Instrument::Fault fault);

}  // namespace scpi

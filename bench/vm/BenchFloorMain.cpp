// tivolan-bench-floor: the floor of the panel's input path, what any program that keeps the
// panel's threading contract pays per report. A bare QCoreApplication, no window, no widget: the
// panel's own input thread (hid::HidDeviceReadThread) reads the device through our hidapi backend
// and hands each report to the main thread through the same blocking hid::HandOver over the same
// Qt event loop, the input thread waiting until the handler has returned. The handler does
// nothing with the report. Everything the panel spends beyond this is the window's.
//
//   tivolan-bench-floor <vendor> <product> <seconds>
//       opens the first matching device (IDs hexadecimal), prints "<epoch.µs> OPENED <path>",
//       measures one stream as the bare read loop does (an AbsorptionWindow, at most <seconds>),
//       prints its figures ("absorb_reports_per_s ..." last) and ends.
// Exit status: 0 done, 1 failed (no report, a read failed), 2 usage, 3 the device cannot be opened.
#include <QCoreApplication>
#include <QMetaObject>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "bench/ForwardingBackend.h"
#include "bench/vm/AbsorptionWindow.h"
#include "bench/vm/EpochStamp.h"
#include "bench/vm/PaintTally.h"
#include "bench/vm/ReaderProgram.h"
#include "device/hid/HidDeviceReadThread.h"
#include "device/hid/hidapi/HidapiBackend.h"
#include "device/hid/qt/QtEventLoop.h"

namespace {

using bench::ExitCannotOpen;
using bench::ExitDone;
using bench::ExitFailed;
using bench::ExitUsage;
using bench::FirstReportLimit;
using bench::parseId;

// Measures at the read, as the panel's meter does: the input thread reads the next report only
// once the main thread has handled the last, so its reads are the reports absorbed. Once the
// window has closed it prints the figures and asks the main thread to end.
class MeasuredConnection : public bench::ForwardingConnection {
 public:
  MeasuredConnection(std::unique_ptr<hid::BackendConnection> wrapped, double seconds)
      : ForwardingConnection(std::move(wrapped)), window_(std::chrono::duration<double>(seconds)) {}

  hid::ReadResult read(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout) override {
    const hid::ReadResult result = ForwardingConnection::read(buffer, timeout);
    if (done_) {
      return result;
    }
    if (window_.afterRead(result.status == hid::ReadResult::Status::Report)) {
      window_.printFigures();
      finish(ExitDone);
    } else if (result.status == hid::ReadResult::Status::Failed) {
      std::fputs("read failed\n", stderr);
      finish(ExitFailed);
    } else if (!window_.opened() && bench::Clock::now() - waitStarted_ > FirstReportLimit) {
      std::fputs("no input report arrived\n", stderr);
      finish(ExitFailed);
    }
    return result;
  }

 private:
  void finish(int status) {
    done_ = true;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [status] { QCoreApplication::exit(status); },
        Qt::QueuedConnection);
  }

  bench::AbsorptionWindow window_;
  const bench::Clock::time_point waitStarted_ = bench::Clock::now();
  bool done_ = false;  // the input thread's own
};

}  // namespace

int main(int argc, char** argv) {
  const auto vendorId = argc == 4 ? parseId(argv[1]) : std::nullopt;
  const auto productId = argc == 4 ? parseId(argv[2]) : std::nullopt;
  const double seconds = argc == 4 ? std::atof(argv[3]) : 0.0;
  if (!vendorId || !productId || seconds <= 0.0) {
    std::fputs("usage: tivolan-bench-floor <vendor> <product> <seconds>\n", stderr);
    return ExitUsage;
  }
  QCoreApplication application(argc, argv);
  // The panel's meter watches every event of its application for paints; the floor pays for the
  // same watch, so that the two differ by the window only.
  new bench::PaintTally;  // owned by the application

  const std::unique_ptr<hid::HidBackend> backend = hid::makeHidapiBackend();
  std::string path;
  for (const hid::BackendDeviceInfo& info : backend->listDevices()) {
    if (info.vendorId == *vendorId && info.productId == *productId) {
      path = info.instanceId;
      break;
    }
  }
  const std::uint16_t reportLength =
      path.empty() ? std::uint16_t{0} : backend->caps(path).InputReportByteLength;
  hid::OpenResult opened =
      path.empty() || reportLength == 0 ? hid::OpenResult{} : backend->open(path);
  if (!opened.connection) {
    std::fprintf(stderr, "cannot open a device %04x:%04x (%s)\n", *vendorId, *productId,
                 path.empty() ? "none present" : opened.failure.reason.c_str());
    return ExitCannotOpen;
  }
  MeasuredConnection connection(std::move(opened.connection), seconds);
  bench::printStamped("OPENED", path);

  hid::QtEventLoop loop;
  std::uint64_t handled = 0;  // the main thread's only work: the compiler may not drop the call
  std::optional<hid::HidDeviceReadThread> reader;
  reader.emplace(
      connection, reportLength, loop, hid::ReadTiming{},
      hid::HidDeviceReadThread::Handlers{
          [&handled](const std::uint8_t*, std::size_t) { ++handled; }, [](std::uint32_t) {}});
  const int status = QCoreApplication::exec();
  reader.reset();  // stops the thread without handing anything over, and joins it
  return handled > 0 || status != ExitDone ? status : ExitFailed;
}

// tivolan-bench-panel: the program as its entry makes it (app/main.cpp), the same window over the
// same hidapi backend and system change source, with two measuring points and nothing else:
//   - the input reports it absorbs, counted where its input thread reads them: for each stream,
//     the figures of an AbsorptionWindow (from its first report to its last, at most <seconds>),
//     with the paints of its widgets meanwhile;
//   - the detection label's colour, printed as "<epoch.µs> LABEL lime|red" at each paint where it
//     changes.
// It runs until its window is closed, or SIGTERM or SIGINT closes it as the close button would.
//
//   tivolan-bench-panel <seconds>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/DoubleClickLabel.h"
#include "app/PanelApplication.h"
#include "app/frmMain.h"
#include "bench/vm/AbsorptionMeter.h"
#include "bench/vm/LabelColourWatch.h"
#include "bench/vm/PaintTally.h"
#include "device/hid/SystemDeviceChangeSource.h"
#include "device/hid/hidapi/HidapiBackend.h"

namespace {

constexpr int ExitUsage = 2;

// Blocked before Qt starts any thread, so that every thread inherits the block and only the
// descriptor sees the signals.
int stopSignalDescriptor() {
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  return signalfd(-1, &stopSignals, SFD_CLOEXEC | SFD_NONBLOCK);
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc == 2 ? std::atof(argv[1]) : 0.0;
  if (seconds <= 0.0) {
    std::fputs("usage: tivolan-bench-panel <seconds>\n", stderr);
    return ExitUsage;
  }
  const int stopFd = stopSignalDescriptor();
  if (stopFd < 0) {
    std::perror("signalfd");
    return EXIT_FAILURE;
  }

  PanelApplication application("tivolan");

  const auto* paintTally = new bench::PaintTally;  // owned by the application
  TfmMain window(std::make_unique<bench::AbsorptionMeter>(
                     hid::makeHidapiBackend(), std::chrono::duration<double>(seconds),
                     [paintTally] { return paintTally->paints(); }),
                 hid::makeSystemDeviceChangeSource());
  new bench::LabelColourWatch(window.lblDeviceState);  // owned by the label
  QSocketNotifier stopNotifier(stopFd, QSocketNotifier::Read);
  QObject::connect(&stopNotifier, &QSocketNotifier::activated, &window, [&window, stopFd] {
    signalfd_siginfo received{};
    while (::read(stopFd, &received, sizeof received) == sizeof received) {
    }
    window.close();
  });
  window.show();
  const int exitCode = QApplication::exec();
  return exitCode;
}

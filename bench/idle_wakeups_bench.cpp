// The panel at rest: started as the program starts it, over the system's HID devices with no
// generator plugged, how often any of its threads wakes up. Counted from the kernel's context
// switch tallies of every thread of the process (voluntary and forced), over a few seconds once
// the window has settled, by a thread of the benchmark's own that leaves itself out.
#include <sys/syscall.h>
#include <unistd.h>

#include <QMetaObject>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include "app/PanelApplication.h"
#include "app/frmMain.h"
#include "bench/BenchFigures.h"
#include "device/hid/SystemDeviceChangeSource.h"
#include "device/hid/SystemHidBackend.h"

namespace {

using namespace std::chrono_literals;

// After the first paint: the icon, deferred layouts and the like are done by then.
constexpr auto SettleTime = 1s;
constexpr auto CountingTime = 4s;

// Context switches so far of each thread of this process but the caller.
std::map<std::string, long> contextSwitchesOfOtherThreads() {
  const std::string self = std::to_string(syscall(SYS_gettid));
  std::map<std::string, long> switches;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    const std::string tid = task.path().filename().string();
    if (tid == self) {
      continue;
    }
    std::ifstream status(task.path() / "status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.starts_with("voluntary_ctxt_switches:") ||
          line.starts_with("nonvoluntary_ctxt_switches:")) {
        switches[tid] += std::stol(line.substr(line.find(':') + 1));
      }
    }
  }
  return switches;
}

void countWakeUps() {
  const auto before = contextSwitchesOfOtherThreads();
  const auto start = bench::Clock::now();
  std::this_thread::sleep_for(CountingTime);
  const auto after = contextSwitchesOfOtherThreads();
  const double seconds = std::chrono::duration<double>(bench::Clock::now() - start).count();
  long wakeUps = 0;
  for (const auto& [tid, count] : after) {
    const auto earlier = before.find(tid);
    wakeUps += count - (earlier == before.end() ? 0 : earlier->second);
  }
  bench::printFigure("idle_wakeups_per_s", static_cast<double>(wakeUps) / seconds);
}

}  // namespace

int main() {
  PanelApplication application("tivolan");
  TfmMain window(hid::makeSystemHidBackend(), hid::makeSystemDeviceChangeSource());
  window.show();
  std::thread counter;
  QTimer::singleShot(SettleTime, &application, [&] {
    // The window's thread goes back to sleep while the counter starts; its first tally waits
    // until then, and the quit it posts comes after the last.
    counter = std::thread([&] {
      std::this_thread::sleep_for(100ms);
      countWakeUps();
      QMetaObject::invokeMethod(&application, &QApplication::quit, Qt::QueuedConnection);
    });
  });
  const int exitCode = QApplication::exec();
  counter.join();
  return exitCode;
}

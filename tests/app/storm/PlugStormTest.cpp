// A thousand plug and unplug cycles of two generators while they stream input reports and the
// user types into the frequency fields. Whatever the interleaving, nothing may hang, nothing that
// should have gone may stay, the window must end bound to what is plugged, and every report
// written must carry exactly what the controls held when it was sent.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QLocale>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "app/DeviceStateTexts.h"
#include "app/DoubleClickLabel.h"
#include "app/FloatSpinEdit.h"
#include "app/frmMain.h"
#include "tests/app/storm/StormRig.h"
#include "tests/device/Watchdog.h"

namespace storm {
namespace {

using namespace std::chrono_literals;

// Reports of a full-speed USB HID endpoint: one per millisecond and device.
constexpr auto ReportInterval = 1ms;
constexpr auto MaxLag = 10ms;
// Each of the two generators is pulled and plugged back this many times.
constexpr int StormCycles = 1000;
// The longest one cycle may take before the storm counts as deadlocked; no figure of speed.
constexpr auto StormCycleLimit = std::chrono::seconds(120);
constexpr unsigned StormSeed = 20240611;

// Sends input reports with ever-changing settings to every plugged generator, as generators
// that stream do, from a thread of its own.
class ReportStreamer {
 public:
  explicit ReportStreamer(SimulatedBackend& sim) : sim_(sim), thread_([this] { run(); }) {}
  ~ReportStreamer() {
    stop_.store(true);
    thread_.join();
  }
  ReportStreamer(const ReportStreamer&) = delete;
  ReportStreamer& operator=(const ReportStreamer&) = delete;

  void setDevices(std::vector<DeviceId> devices) {
    std::lock_guard lock(mutex_);
    devices_ = std::move(devices);
  }
  std::size_t sent() const { return sent_.load(); }

 private:
  void run() {
    std::mt19937 random(StormSeed + 1);
    std::uniform_real_distribution<double> frequency(0.1, 999999.9);
    const std::uint16_t waveforms[] = {cwSine, cwTriangle, cwSquare, 0x1234};
    auto next = std::chrono::steady_clock::now();
    while (!stop_.load()) {
      std::vector<DeviceId> devices;
      {
        std::lock_guard lock(mutex_);
        devices = devices_;
      }
      for (const DeviceId id : devices) {
        const auto report = controlReport({true, waveforms[random() % 4], frequency(random)},
                                          {true, waveforms[random() % 4], frequency(random)});
        // A device unplugged meanwhile ignores it, as a gone device sends nothing.
        sim_.pushReport(id, *report);
        ++sent_;
      }
      // Paced by the clock, not by sleeps that a loaded machine stretches; a thread that fell
      // far behind starts afresh instead of sending a burst.
      next += ReportInterval;
      std::this_thread::sleep_until(next);
      next = std::max(next, std::chrono::steady_clock::now() - MaxLag);
    }
  }

  SimulatedBackend& sim_;
  std::mutex mutex_;
  std::vector<DeviceId> devices_;
  std::atomic<bool> stop_{false};
  std::atomic<std::size_t> sent_{0};
  std::thread thread_;
};

// What a user does between two cable pulls: nothing, or a few keys in a frequency field.
void typeSomething(TfmMain& window, std::mt19937& random) {
  FloatSpinEdit* field = random() % 2 == 0 ? window.seFreq1 : window.seFreq2;
  if (!field->isEnabled()) {
    return;  // a disabled field takes no keys
  }
  QLineEdit* edit = field->lineEdit();
  switch (random() % 6) {
    case 0:
      QTest::keyClick(edit, Qt::Key_Up);
      break;
    case 1:
      QTest::keyClick(edit, Qt::Key_Down);
      break;
    case 2:
      QTest::mouseClick(edit, Qt::LeftButton);
      QTest::keyClick(edit, Qt::Key_End);
      QTest::keyClick(edit, static_cast<Qt::Key>(Qt::Key_0 + random() % 10));
      break;
    case 3:
      QTest::keyClick(edit, Qt::Key_Backspace);
      break;
    case 4:
      QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClicks(edit, QString::number(1 + random() % 20000) + QLocale().decimalPoint() +
                                 QString::number(random() % 10));
      break;
    default:
      // Far beyond what the report can carry: refused, nothing is sent for it.
      QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClicks(edit, QStringLiteral("99999999999"));
      break;
  }
}

// Between two steps of the storm the window gets no time at all (changes pile up into one
// rescan), one turn of its event loop, or a few milliseconds.
void letTheWindowRun(std::mt19937& random) {
  switch (random() % 4) {
    case 0:
      break;
    case 1:
      QCoreApplication::processEvents();
      break;
    default:
      QTest::qWait(static_cast<int>(random() % 3));
      break;
  }
}

class PlugStorm : public ::testing::Test {
 protected:
  // Lets the window catch up with the last change, then checks that it holds exactly the
  // devices plugged now: one input thread and one open connection per plugged generator,
  // nothing of the gone ones, and a binding and label that say so.
  void expectSettledOn(const std::set<DeviceId>& plugged, const char* when) {
    SCOPED_TRACE(when);
    RecordingWindow& window = rig_.window();
    const auto& controller = window.link().controller();
    const bool settled = rig_.waitUntil([&] {
      return controller.deviceCount() == plugged.size() &&
             controller.readThreadCount() == plugged.size() &&
             rig_.sim().openConnections() == plugged.size() &&
             (plugged.empty() ? !window.link().detected() : rig_.boundDevice().has_value()) &&
             !controller.isRescanning();
    });
    EXPECT_TRUE(settled) << "the window did not settle on the plugged devices";
    EXPECT_EQ(controller.deviceCount(), plugged.size()) << "device objects";
    EXPECT_EQ(controller.readThreadCount(), plugged.size()) << "input threads";
    EXPECT_EQ(rig_.sim().openConnections(), plugged.size()) << "open connections";
    if (plugged.empty()) {
      EXPECT_FALSE(window.link().detected());
      EXPECT_EQ(window.link().boundDevice(), nullptr);
      EXPECT_EQ(window.lblDeviceState->text(), DeviceNotDetectedText);
      EXPECT_FALSE(window.seFreq1->isEnabled());
      EXPECT_FALSE(window.cbGenEnabled2->isEnabled());
    } else {
      EXPECT_TRUE(window.link().detected());
      ASSERT_TRUE(rig_.boundDevice().has_value()) << "bound to nothing, or to a gone device";
      EXPECT_TRUE(plugged.contains(*rig_.boundDevice()));
      EXPECT_TRUE(window.link().boundDevice()->IsPluggedIn());
      EXPECT_EQ(window.lblDeviceState->text(), DeviceDetectedText);
      EXPECT_TRUE(window.cbGenEnabled1->isEnabled());
      EXPECT_TRUE(window.cbGenEnabled2->isEnabled());
    }
  }

  void expectEveryWriteAsRecorded() {
    EXPECT_EQ(rig_.window().changesDuringReadBack, 0u)
        << "a received report ran the change handler: the device's settings went back to it";
    std::size_t writes = 0;
    for (const DeviceId id : rig_.everyDevice()) {
      SCOPED_TRACE(rig_.sim().instanceIdOf(id));
      const auto written = rig_.sim().writesTo(id);
      writes += written.size();
      EXPECT_EQ(rig_.sim().writeAttempts(id), rig_.expectedWriteAttempts(id));
      EXPECT_EQ(written, rig_.expectedWrites(id));
    }
    // The storm must have exercised the path it checks.
    EXPECT_GT(writes, 0u);
  }

  StormRig rig_;
};

TEST_F(PlugStorm, TwoGeneratorsComeAndGoWhileTheyStreamAndTheUserTypes) {
  hid::test::Watchdog watchdog("plug storm", StormCycleLimit);
  std::mt19937 random(StormSeed);
  DeviceId generators[2] = {rig_.plug(generatorProfile(u"Quorvel DDS A")),
                            rig_.plug(generatorProfile(u"Quorvel DDS B"))};
  rig_.start();
  ReportStreamer streamer(rig_.sim());
  auto streamToPlugged = [&] {
    streamer.setDevices({rig_.pluggedDevices().begin(), rig_.pluggedDevices().end()});
  };
  streamToPlugged();

  for (int cycle = 0; cycle < StormCycles; ++cycle) {
    // Each generator is pulled and plugged back once per cycle, in a random order.
    const int first = static_cast<int>(random() % 2);
    for (const int which : {first, 1 - first}) {
      rig_.unplug(generators[which]);
      streamToPlugged();
      letTheWindowRun(random);
      typeSomething(rig_.window(), random);
      generators[which] =
          rig_.plug(generatorProfile(which == 0 ? u"Quorvel DDS A" : u"Quorvel DDS B"));
      streamToPlugged();
      letTheWindowRun(random);
      typeSomething(rig_.window(), random);
    }
    watchdog.progress();
  }
  expectSettledOn(rig_.pluggedDevices(), "after the storm, both plugged");
  EXPECT_GT(streamer.sent(), 0u);

  // The last plug states decide: none, then one of them again.
  for (const DeviceId id : generators) {
    rig_.unplug(id);
  }
  streamToPlugged();
  expectSettledOn({}, "both unplugged");
  const DeviceId last = rig_.plug(generatorProfile(u"Quorvel DDS A"));
  streamToPlugged();
  expectSettledOn({last}, "one plugged back");
  EXPECT_EQ(rig_.boundDevice(), last);
  // The storm may have left a frequency the report cannot carry in either field, and a change
  // then sends nothing. The generator's own settings replace it as soon as the window shows one
  // of its reports, as it does for a user who plugs a streaming generator back in.
  const std::size_t readBacksBefore = rig_.window().readBacks;
  EXPECT_TRUE(rig_.waitUntil([&] { return rig_.window().readBacks > readBacksBefore; }))
      << "no report of the generator plugged last was shown";
  QTest::keyClick(rig_.window().seFreq1->lineEdit(), Qt::Key_Up);
  EXPECT_FALSE(rig_.sim().writesTo(last).empty())
      << "the generator plugged last gets the change; the fields show "
      << rig_.window().seFreq1->lineEdit()->text().toStdString() << " and "
      << rig_.window().seFreq2->lineEdit()->text().toStdString();

  expectEveryWriteAsRecorded();
  std::printf(
      "plug storm: %d cycles, %zu changes (%zu while nothing was bound, %zu to a device already "
      "gone), "
      "%zu input reports sent\n",
      StormCycles, rig_.changeCount(), rig_.unsentChangeCount(), rig_.changesToGoneDevices(),
      streamer.sent());
}

}  // namespace
}  // namespace storm

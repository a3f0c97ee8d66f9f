// A measurement window's session, without a toolkit: the generator link (binding the first
// generator that opens, so it runs beside the panel), the sound card and the shared
// ResponseDriver, on the window thread's loops. Start waits for the generator's first report,
// opens the capture and hands both to the driver; the session says what happens through its
// events as values (SessionEnd, GeneratorState), and each window words them and shows them.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "audio/CaptureBackend.h"
#include "device/hid/EventLoop.h"
#include "device/hid/HidBackend.h"
#include "link/FirstThatOpensBinding.h"
#include "link/GeneratorLink.h"
#include "measure/ResponsePoint.h"
#include "response-session/LinkResponseGenerator.h"
#include "response-session/SessionEnd.h"
#include "response/ResponseDriver.h"
#include "response/ResponseSeams.h"

class ResponseSession {
 public:
  using CaptureFactory = std::function<std::unique_ptr<audio::CaptureBackend>()>;

  // How long Start waits for the generator's first report.
  static constexpr std::chrono::milliseconds ReportWait{1000};

  struct Events {
    std::function<void(std::size_t step, std::size_t steps, double synthesizedHz)> stepStarted;
    std::function<void(const ResponsePoint& point)> measured;
    // Once for each start.
    std::function<void(const SessionEnd& end)> ended;
    std::function<void(const GeneratorState& state)> generatorChanged;
  };

  // The loops outlive the session; driverLoop and waitLoop are two (each has one timer).
  ResponseSession(hid::EventLoop& loop, ResponseLoop& driverLoop, ResponseLoop& waitLoop,
                  std::unique_ptr<hid::HidBackend> hid,
                  std::unique_ptr<hid::DeviceChangeSource> changes, CaptureFactory makeCapture,
                  Events events);
  ~ResponseSession();
  ResponseSession(const ResponseSession&) = delete;
  ResponseSession& operator=(const ResponseSession&) = delete;

  // The first look at the devices; says which generator is bound, or why none is.
  void bindFirst();
  // The capture devices the sound card layer lists.
  std::vector<audio::CaptureInput> inputs() const;
  // Measuring, or waiting for the generator's first report to measure.
  bool running() const { return driver_.running() || waitingForReport_; }

  // plan.distortion is set: the read-out gives each step's THD. Ignored while running.
  void start(ResponsePlan plan);
  // Ends the measurement; what was measured stays.
  void stop();

 private:
  void startMeasuring();
  void end(SessionEnd::Kind kind, std::string message = {});
  std::optional<TReportBuffer> reportSinceBinding() const;

  Events events_;
  ResponseLoop& waitLoop_;
  GeneratorLink link_;
  FirstThatOpensBinding binding_;
  CaptureFactory makeCapture_;
  std::uint64_t reportsBeforeBinding_ = 0;  // the link's report count when a generator went
  ResponsePlan plan_;
  bool waitingForReport_ = false;
  LinkResponseGenerator generator_{link_, binding_};
  ResponseDriver driver_;
};

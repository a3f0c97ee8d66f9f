// The window's measurement without a toolkit: the generator link (binding the first generator
// that opens, so it runs beside the panel), the sound card and the shared ResponseDriver, on the
// window thread's loops. It waits for the generator's first report, opens the capture and hands
// both to the driver; it says what happens through its events, in the words of the Qt window's
// status bar, and the window only shows them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/CaptureBackend.h"
#include "device/hid/EventLoop.h"
#include "device/hid/HidBackend.h"
#include "link/FirstThatOpensBinding.h"
#include "link/GeneratorLink.h"
#include "measure/ResponsePoint.h"
#include "response/ResponseDriver.h"
#include "response/ResponseSeams.h"

class ResponseSession {
 public:
  using CaptureFactory = std::function<std::unique_ptr<audio::CaptureBackend>()>;

  // UTF-8 texts, for the status bar.
  struct Events {
    std::function<void(std::size_t step, std::size_t steps, double synthesizedHz)> stepStarted;
    std::function<void(const ResponsePoint& point)> measured;
    // ok: every step measured. The text says how it ended.
    std::function<void(bool ok, const std::string& text)> finished;
    std::function<void(const std::string& text)> generatorChanged;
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
  bool running() const { return driver_.running() || waitingForReport_; }

  // plan.distortion is set: the read-out gives each step's THD.
  void start(ResponsePlan plan);
  // Ends the measurement; what was measured stays.
  void stop();

 private:
  class LinkGenerator final : public ResponseGenerator {
   public:
    LinkGenerator(GeneratorLink& link, const FirstThatOpensBinding& binding)
        : link_(link), binding_(binding) {}
    bool send(const TReportBuffer& report) override { return link_.SendControlReport(report).ok(); }
    bool lost() const override { return binding_.lostGenerator(); }

   private:
    GeneratorLink& link_;
    const FirstThatOpensBinding& binding_;
  };

  void startMeasuring();
  void finish(bool ok, const std::string& text);
  std::string endText(const ResponseEnd& end) const;
  std::optional<TReportBuffer> reportSinceBinding() const;

  Events events_;
  ResponseLoop& waitLoop_;
  GeneratorLink link_;
  FirstThatOpensBinding binding_;
  CaptureFactory makeCapture_;
  std::uint64_t reportsBeforeBinding_ = 0;  // the link's report count when a generator went
  ResponsePlan plan_;
  bool waitingForReport_ = false;
  LinkGenerator generator_{link_, binding_};
  ResponseDriver driver_;
};

// The real response window over a simulated generator that echoes every report and a simulated
// sound card that hears generator 1's tone on the left input and through a first-order low-pass
// at 1 kHz on the right; the test's thread is the window's. Controls are found as a screen reader
// names them: a button or check box by its caption, a field by the label just before it.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "audio/sim/SimulatedCapture.h"
#include "device/hid/sim/SimulatedBackend.h"
#include "plot/BodePlot.h"
#include "protocol/ReportLayout.h"
#include "response/ResponseSequence.h"
#include "tests/link/GeneratorProfiles.h"
#include "tests/win32/UserActions.h"
#include "win32-response/ResponseWindow.h"

inline constexpr double CornerHz = 1000.0;
// Generous: only a hang ends a wait for a whole measurement.
inline constexpr auto MeasurementPatience = std::chrono::seconds(120);

inline std::complex<double> lowPass(double hz) {
  return 1.0 / std::complex<double>(1.0, hz / CornerHz);
}

inline std::vector<std::uint8_t> generatorReport(const GenBlockFields& gen1,
                                                 const GenBlockFields& gen2) {
  TReportBuffer report{};
  WriteGenBlock(GenBlockOfReport(report, 1), gen1);
  WriteGenBlock(GenBlockOfReport(report, 2), gen2);
  return {report.begin(), report.end()};
}

inline const GenBlockFields Before1 = GenBlockFor(false, cwTriangle, 440.0);
inline const GenBlockFields Before2 = GenBlockFor(true, cwSquare, 50.0);

// Processes messages until done() holds; false when patience ran out first.
inline bool pumpWithin(std::chrono::seconds patience, const std::function<bool()>& done) {
  const auto giveUp = std::chrono::steady_clock::now() + patience;
  processPendingMessages();
  while (!done()) {
    if (std::chrono::steady_clock::now() > giveUp) {
      return false;
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    processPendingMessages();
  }
  return true;
}

// The plot's column where it draws hz: its frequency axis read through the inverse the read-out
// uses, at the plot's width.
inline int columnOf(const std::vector<ResponsePoint>& points, double hz, int width,
                    double (*frequencyAt)(const std::vector<ResponsePoint>&,
                                          double) = &bodePlotFrequencyAt) {
  int best = 0;
  double bestDistance = INFINITY;
  for (int x = 0; x < width; ++x) {
    const double at = frequencyAt(points, x * static_cast<double>(PlotWidth) / width);
    const double distance = std::abs(std::log(at / hz));
    if (distance < bestDistance) {
      best = x;
      bestDistance = distance;
    }
  }
  return best;
}

class WindowUnderTest {
 public:
  // reports: the generator has sent its first report, as a running panel makes it do.
  explicit WindowUnderTest(bool reports = true) {
    auto profile = generatorProfile();
    profile.echo = true;
    id_ = sim_.plug(profile);
    if (reports) {
      sim_.pushReport(id_, generatorReport(Before1, Before2));
    }
    auto makeCapture = [this] {
      audio::SimulatedBench bench;
      bench.tone = [this] { return toneOfGenerator1(); };
      bench.dut = lowPass;
      bench.shape = shape_;
      return audio::makeSimulatedCapture(bench);
    };
    window_ =
        std::make_unique<ResponseWindow>(sim_.sharedHandle(), sim_.makeChangeSource(), makeCapture);
    SetWindowPos(window_->handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE);
    window_->Show();
    processPendingMessages();
  }

  ResponseWindow& window() { return *window_; }
  std::vector<std::vector<std::uint8_t>> writes() const { return sim_.writesTo(id_); }
  void unplug() { sim_.unplug(id_); }
  // The device's output stage from the next Start on; none: linear.
  void bend(std::function<double(double)> shape) { shape_ = std::move(shape); }

  // The control a screen reader names so: the caption of a button or check box, or the label
  // just before a field in the tab order.
  HWND control(const std::wstring& name) const {
    for (HWND child = GetWindow(window_->handle(), GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
      if (windowText(child) != name) {
        continue;
      }
      wchar_t kind[32] = {};
      GetClassNameW(child, kind, 32);
      if (lstrcmpiW(kind, L"Static") == 0) {
        return GetWindow(child, GW_HWNDNEXT);
      }
      return child;
    }
    ADD_FAILURE() << "no control named " << std::string(name.begin(), name.end());
    return nullptr;
  }

  void click(const std::wstring& button) { clickAt(control(button), 4, 4); }

  // Types over a field's text; for an editable combo box, into its edit.
  void type(const std::wstring& field, const std::wstring& text) {
    HWND target = control(field);
    if (const HWND edit = FindWindowExW(target, nullptr, L"Edit", nullptr); edit != nullptr) {
      target = edit;
    }
    typeOver(target, text);
  }

  bool enabled(const std::wstring& name) const { return IsWindowEnabled(control(name)) != FALSE; }

  // Measures from..to in steps with a short settling time; false when it never ended.
  bool measure(const std::wstring& from, const std::wstring& to, const std::wstring& steps) {
    type(L"From", from);
    type(L"To", to);
    type(L"Steps", steps);
    type(L"Settling time", L"20");
    type(L"Capture device", L"bench");
    click(L"Start");
    return pumpWithin(MeasurementPatience, [&] { return enabled(L"Start"); });
  }

 private:
  audio::SimulatedTone toneOfGenerator1() const {
    const auto writes = sim_.writesTo(id_);
    if (writes.empty()) {
      return {};
    }
    TReportBuffer report{};
    std::copy_n(writes.back().begin(), report.size(), report.begin());
    const GenBlockFields fields = ReadGenBlock(GenBlockOfReport(report, 1));
    return {synthesizedHz(MilliHzToHz(fields.dwFreq)), ReportsRunning(fields.enableByte)};
  }

  // Declared first: the window, and the controller in it, go before the devices.
  hid::SimulatedBackend sim_;
  hid::SimulatedBackend::DeviceId id_{};
  std::function<double(double)> shape_;
  std::unique_ptr<ResponseWindow> window_;
};

inline std::string narrow(const std::wstring& text) {
  std::string out;
  for (const wchar_t c : text) {
    out += c < 0x80 ? static_cast<char>(c) : '?';
  }
  return out;
}

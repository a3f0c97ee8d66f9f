#include "tests/fuzz/ReceiveHarness.h"

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

#include "device/hid/sim/SimulatedBackend.h"
#include "link/GeneratorLink.h"
#include "panel/PanelCore.h"
#include "protocol/GenState.h"
#include "protocol/GeneratorIdentity.h"
#include "tests/device/ManualEventLoop.h"
#include "tests/fuzz/InputReader.h"
#include "tests/panel/RecordingView.h"

namespace fuzz {

// The panel core every window holds, over a view that records what it is told; it counts the
// read-backs the link sets off.
class ReceiveHarness::Window {
 public:
  class Core : public panel::PanelCore {
   public:
    using PanelCore::PanelCore;
    int applies = 0;
    void ApplyGenStateToControls() override { ++applies; }
  };

  Window(std::unique_ptr<hid::test::ManualEventLoop> loop,
         std::unique_ptr<hid::SimulatedBackend> backend) {
    hid::test::ManualEventLoop* pump = loop.get();
    view.processMessages = [pump] { pump->runPending(); };
    core = std::make_unique<Core>(view, std::move(loop), std::move(backend), nullptr);
  }

  panel_test::RecordingView view;
  std::unique_ptr<Core> core;
};

namespace {

constexpr std::uint8_t DetectedBit = 0x01;
constexpr std::uint8_t FromOtherDeviceBit = 0x02;
constexpr std::size_t MaxSize = UINT16_MAX;
// A device that is not a generator, listed beside it.
constexpr std::uint16_t MouseVendorId = 0x046d;
constexpr std::uint16_t MouseProductId = 0xc077;

// Generator g's block in an input report, at the offsets of the report layout.
constexpr std::size_t FirstBlockOffset = 1;
constexpr std::size_t BlockStride = 32;
constexpr std::size_t GeneratorDataBytes = 64;

hid::SimulatedBackend::DeviceProfile deviceProfile(std::uint16_t vendorId, std::uint16_t productId,
                                                   std::u16string product) {
  hid::SimulatedBackend::DeviceProfile profile;
  profile.vendorId = vendorId;
  profile.productId = productId;
  profile.productString = std::move(product);
  return profile;
}

// The mirror as the report layout says it decodes, computed here on its own: enable byte non-zero,
// little-endian control word and millihertz, the frequency as millihertz / 1000 divided in
// extended precision and rounded to double.
TGenState decodedFrom(const TReportBuffer& report, int gen, TGenState state) {
  const std::size_t b = FirstBlockOffset + BlockStride * static_cast<std::size_t>(gen - 1);
  state.Enabled = report[b] != 0;
  state.CtrlWord = static_cast<std::uint16_t>(report[b + 1] | (report[b + 2] << 8));
  state.dwFreq = static_cast<std::uint32_t>(report[b + 3]) |
                 (static_cast<std::uint32_t>(report[b + 4]) << 8) |
                 (static_cast<std::uint32_t>(report[b + 5]) << 16) |
                 (static_cast<std::uint32_t>(report[b + 6]) << 24);
  state.FreqHz = static_cast<double>(static_cast<long double>(state.dwFreq) / 1000.0L);
  return state;
}

}  // namespace

ReceiveHarness::ReceiveHarness() {
  auto loop = std::make_unique<hid::test::ManualEventLoop>();
  auto backend = std::make_unique<hid::SimulatedBackend>();
  sim_ = backend->sharedHandle();
  generatorId_ = sim_->plug(deviceProfile(GenVendorId, GenProductId, u"Quorvel DDS"));
  sim_->plug(deviceProfile(MouseVendorId, MouseProductId, u"USB Optical Mouse"));

  window_ = std::make_unique<Window>(std::move(loop), std::move(backend));
  // What showing the window does: the pump runs the initial rescan, then a rebinding pass and a
  // device-change pass.
  window_->core->FormCreate();
  window_->core->FormShow();
  if (!link().isBound()) {
    throw std::runtime_error("the simulated generator was not bound at start-up");
  }
  for (std::size_t i = 0; i < link().controller().deviceCount(); ++i) {
    if (link().controller().deviceAt(i) != link().boundDevice()) {
      otherDevice_ = link().controller().deviceAt(i);
    }
  }
  if (otherDevice_ == nullptr) {
    throw std::runtime_error("the second simulated device is not in the controller's list");
  }
}

ReceiveHarness::~ReceiveHarness() = default;

GeneratorLink& ReceiveHarness::link() {
  return window_->core->link();
}

Verdict ReceiveHarness::check(std::span<const std::uint8_t> input) {
  InputReader reader(input);
  const std::uint8_t flags = reader.byte();
  const std::uint8_t reportId = reader.byte();
  const auto payload = reader.rest();
  // Exactly Size bytes on the heap: one byte read too far is an overflow AddressSanitizer sees.
  const std::vector<std::uint8_t> data(
      payload.begin(),
      payload.begin() + static_cast<std::ptrdiff_t>(std::min(payload.size(), MaxSize)));
  const auto size = static_cast<std::uint16_t>(data.size());
  const bool detected = (flags & DetectedBit) != 0;
  const bool fromOther = (flags & FromOtherDeviceBit) != 0;

  link().forceDetected(detected);
  const hid::HidDevice* const bound = link().boundDevice();
  const TReportBuffer before = link().latestReport().HidInReport;
  const std::uint64_t countBefore = link().latestReport().count;
  const TGenState mirrorBefore[] = {window_->core->GenState[1], window_->core->GenState[2]};
  const int appliesBefore = window_->core->applies;
  const std::size_t messagesBefore = window_->view.statusTexts.size();
  const std::size_t writesBefore = sim_->writeAttempts(generatorId_);

  link().HidCtl1DeviceData(fromOther ? *otherDevice_ : *bound, reportId, data.data(), size);

  const auto call = [&] {
    return "a report of " + std::to_string(size) + " bytes from " +
           (fromOther ? "the second device" : "the bound generator") +
           (detected ? " while detected" : " while not detected");
  };
  if (link().detected() != detected || link().boundDevice() != bound) {
    return call() + " changed the detection flag or the binding";
  }
  if (sim_->writeAttempts(generatorId_) != writesBefore) {
    return call() + " wrote to the device";
  }
  if (window_->view.statusTexts.size() != messagesBefore) {
    return call() + " showed a status message";
  }
  const TReportBuffer after = link().latestReport().HidInReport;
  if (after[0] != 0) {
    return call() + " wrote the report-ID slot of link().HidInReport";
  }

  const bool taken = !fromOther && size >= GeneratorDataBytes;
  if (link().latestReport().count != countBefore + (taken ? 1 : 0)) {
    return call() + (taken ? " was not counted once" : " was counted");
  }
  if (!taken) {
    if (after != before) {
      return call() + " changed link().HidInReport";
    }
    if (window_->core->applies != appliesBefore ||
        !(window_->core->GenState[1] == mirrorBefore[0]) ||
        !(window_->core->GenState[2] == mirrorBefore[1])) {
      return call() + " changed the mirror or the controls";
    }
    return {};
  }

  TReportBuffer expected = before;
  if (detected) {
    std::copy_n(data.begin(), GeneratorDataBytes, expected.begin() + 1);
  }
  if (after != expected) {
    return call() + (detected ? " was not copied into link().HidInReport[1..64] exactly"
                              : " changed link().HidInReport");
  }
  if (window_->core->applies != appliesBefore + 1) {
    return call() + " set the controls " + std::to_string(window_->core->applies - appliesBefore) +
           " times instead of once";
  }
  for (int gen = 1; gen <= 2; ++gen) {
    if (!(window_->core->GenState[gen] == decodedFrom(after, gen, mirrorBefore[gen - 1]))) {
      return call() + " left generator " + std::to_string(gen) +
             "'s mirror different from the decoding of link().HidInReport";
    }
  }
  return {};
}

}  // namespace fuzz

/*
 * Plays HID devices in memory, with behaviour that a profile sets and the setters change at run
 * time, and counts what callers do to them. Backend handles, connections and change sources share
 * one State, whose single mutex guards the devices and the listeners. A pushed report wakes a
 * reader blocked in read, and a plug or unplug is posted to the event loops of the started change
 * sources. An unplugged device keeps its entry, so its counters stay readable and open connections
 * can still look it up by id.
 */
#include "device/hid/sim/SimulatedBackend.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

namespace hid {

// Entries are added by plug and never erased, and std::map does not move its nodes, so a Device
// reference held by read or write stays valid while the mutex is released for a wait or a stall.
struct SimulatedBackend::State {
  struct Device {
    // The setters change this copy, so connections already open see the new behaviour too.
    DeviceProfile profile;
    std::string instanceId;
    std::string instanceTag;
    bool pluggedIn = true;
    std::deque<std::vector<std::uint8_t>> reports;
    // Accepted reports only; writeAttempts also counts the writes that failed or were given up.
    std::vector<std::vector<std::uint8_t>> writes;
    std::size_t writeAttempts = 0;
    std::size_t openNow = 0;
    std::size_t opens = 0;
    std::size_t openAttempts = 0;
    std::size_t productStringReads = 0;
    std::size_t readRequests = 0;
    std::size_t inputReportRequests = 0;
    std::size_t nextStreamed = 0;  // position in profile.streamedReports
  };

  std::mutex mutex;
  std::condition_variable changed;     // a report was queued or a device unplugged
  std::map<DeviceId, Device> devices;  // ids grow, so this is plug order: the listing order
  DeviceId nextId = 1;
  std::map<std::uint64_t, std::function<void()>> listeners;
  std::uint64_t nextListener = 1;

  // Finds unplugged devices too; an id that plug never returned throws. The caller holds the
  // mutex.
  Device& at(DeviceId id) {
    const auto found = devices.find(id);
    if (found == devices.end()) {
      throw std::out_of_range("no simulated device with this id");
    }
    return found->second;
  }

  // Skips unplugged devices: when device 1 has gone and device 2 reuses its "sim:1", the lookup
  // finds device 2. If two plugged-in devices share an id, the lower DeviceId wins. The caller
  // holds the mutex.
  Device* byInstance(const std::string& instanceId) {
    for (auto& [id, device] : devices) {
      if (device.pluggedIn && device.instanceId == instanceId) {
        return &device;
      }
    }
    return nullptr;
  }

  // Called with the mutex held, so a change source that unregisters is never called after.
  void reportChange() {
    for (auto& [id, listener] : listeners) {
      listener();
    }
  }
};

class SimulatedBackend::Connection : public BackendConnection {
 public:
  // Takes no lock and counts nothing: open creates it with the mutex held and has already raised
  // openNow, which the destructor lowers.
  Connection(std::shared_ptr<State> state, DeviceId id) : state_(std::move(state)), id_(id) {}

  ~Connection() override {
    std::lock_guard lock(state_->mutex);
    --state_->at(id_).openNow;
  }

  ReadResult read(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout) override {
    std::unique_lock lock(state_->mutex);
    auto& device = state_->at(id_);
    ++device.readRequests;
    // A request to a gone or refusing device cannot be issued at all.
    if (!device.pluggedIn) {
      return {ReadResult::Status::Failed, 0, GoneErrorCode};
    }
    if (device.profile.readError) {
      return {ReadResult::Status::Failed, 0, *device.profile.readError};
    }
    // The wait gives up the mutex, so pushReport, unplug and the setters can run meanwhile. The
    // condition is tested before blocking, so a queued report is returned even with a zero
    // timeout.
    state_->changed.wait_for(lock, timeout, [&] {
      return !device.pluggedIn || device.profile.readError || !device.reports.empty() ||
             !device.profile.streamedReports.empty();
    });
    if (!device.pluggedIn || device.profile.readError) {
      return {ReadResult::Status::NoData, 0, 0};  // the pending read ends without data
    }
    if (!device.reports.empty()) {
      const auto report = std::move(device.reports.front());
      device.reports.pop_front();
      return deliver(report, buffer);
    }
    const auto& stream = device.profile.streamedReports;
    if (!stream.empty()) {
      // Goes round the stream: with three reports, positions 0, 1, 2, 3 give reports 0, 1, 2, 0.
      return deliver(stream[device.nextStreamed++ % stream.size()], buffer);
    }
    return {ReadResult::Status::Timeout, 0, 0};
  }

  std::optional<std::size_t> write(std::span<const std::uint8_t> report) override {
    std::unique_lock lock(state_->mutex);
    auto& device = state_->at(id_);
    ++device.writeAttempts;
    const auto stall = device.profile.writeStall;
    if (stall.count() > 0) {
      // Sleeping without the mutex lets reads and unplug go on. The plug check below comes after
      // relocking, so a device pulled during the stall fails the write.
      lock.unlock();
      std::this_thread::sleep_for(std::min(stall, WriteTimeout));
      lock.lock();
      // A stall of exactly WriteTimeout still goes through; only a longer one is given up.
      if (stall > WriteTimeout) {
        return std::nullopt;  // given up, as a real backend does at WriteTimeout
      }
    }
    if (!device.pluggedIn || device.profile.writeFails) {
      return std::nullopt;
    }
    device.writes.emplace_back(report.begin(), report.end());
    if (device.profile.echo) {
      // Replaces only an answer that is already set, so a device that refuses these requests goes
      // on refusing them.
      if (device.profile.inputReportOnRequest) {
        device.profile.inputReportOnRequest.emplace(report.begin(), report.end());
      }
      device.reports.emplace_back(report.begin(), report.end());
      state_->changed.notify_all();
    }
    return report.size();
  }

  std::optional<std::size_t> getInputReport(std::span<std::uint8_t> buffer) override {
    std::lock_guard lock(state_->mutex);
    auto& device = state_->at(id_);
    ++device.inputReportRequests;
    if (!device.pluggedIn || !device.profile.inputReportOnRequest) {
      return std::nullopt;
    }
    // The answer is copied, not consumed, so repeated requests get the same bytes.
    const auto& answer = *device.profile.inputReportOnRequest;
    const std::size_t length = std::min(answer.size(), buffer.size());
    std::copy_n(answer.begin(), length, buffer.begin());
    return length;
  }

 private:
  // Copies a report into the reader's buffer; a longer report is cut.
  static ReadResult deliver(const std::vector<std::uint8_t>& report,
                            std::span<std::uint8_t> buffer) {
    const std::size_t length = std::min(report.size(), buffer.size());
    std::copy_n(report.begin(), length, buffer.begin());
    return {ReadResult::Status::Report, length, 0};
  }

  std::shared_ptr<State> state_;
  DeviceId id_;
};

class SimulatedBackend::ChangeSource : public DeviceChangeSource {
 public:
  explicit ChangeSource(std::shared_ptr<State> state) : state_(std::move(state)) {}

  ~ChangeSource() override {
    std::lock_guard lock(state_->mutex);
    // Before start has run, listener_ is 0; ids begin at 1, so nothing is erased then.
    state_->listeners.erase(listener_);
  }

  // The listener keeps a reference to the loop, so the loop must outlive the registration. It only
  // posts a copy of onChange: run directly, under the mutex, a handler that called the backend
  // would deadlock.
  void start(EventLoop& loop, std::function<void()> onChange) override {
    std::lock_guard lock(state_->mutex);
    listener_ = state_->nextListener++;
    // Reported the way a system does: as a message to the window's thread.
    state_->listeners[listener_] = [&loop, onChange = std::move(onChange)] { loop.post(onChange); };
  }

 private:
  std::shared_ptr<State> state_;
  std::uint64_t listener_ = 0;
};

SimulatedBackend::SimulatedBackend() : state_(std::make_shared<State>()) {}

SimulatedBackend::SimulatedBackend(std::shared_ptr<State> state) : state_(std::move(state)) {}

SimulatedBackend::~SimulatedBackend() = default;

// The new handle works on the same State, which lives until the last handle, connection or change
// source lets go of it, so the handles can be destroyed in either order.
std::unique_ptr<SimulatedBackend> SimulatedBackend::sharedHandle() const {
  return std::unique_ptr<SimulatedBackend>(new SimulatedBackend(state_));
}

SimulatedBackend::DeviceId SimulatedBackend::plug(DeviceProfile profile) {
  std::lock_guard lock(state_->mutex);
  const DeviceId id = state_->nextId++;
  State::Device device;
  device.profile = std::move(profile);
  // Device 2 normally becomes "sim:2"; with reusedInstanceId "sim:1" it takes that instead, and
  // only its tag "plug:2" tells it from the earlier device.
  device.instanceId = device.profile.reusedInstanceId.empty() ? "sim:" + std::to_string(id)
                                                              : device.profile.reusedInstanceId;
  device.instanceTag = "plug:" + std::to_string(id);
  state_->devices.emplace(id, std::move(device));
  state_->reportChange();
  return id;
}

// Final for this id: plugging again makes a new device. A second call returns early, so one
// removal is reported once. A blocked read ends with NoData, and later reads fail with
// GoneErrorCode.
void SimulatedBackend::unplug(DeviceId id) {
  std::lock_guard lock(state_->mutex);
  auto& device = state_->at(id);
  if (!device.pluggedIn) {
    return;
  }
  device.pluggedIn = false;
  device.reports.clear();
  state_->changed.notify_all();
  state_->reportChange();
}

void SimulatedBackend::pushReport(DeviceId id, std::vector<std::uint8_t> report) {
  std::lock_guard lock(state_->mutex);
  auto& device = state_->at(id);
  if (!device.pluggedIn) {
    return;  // nothing arrives from a gone device
  }
  device.reports.push_back(std::move(report));
  state_->changed.notify_all();
}

// An error set during a blocked read ends that read with NoData, and the next read fails with the
// code. Passing nullopt lets reads work again.
void SimulatedBackend::setReadError(DeviceId id, std::optional<std::uint32_t> errorCode) {
  std::lock_guard lock(state_->mutex);
  state_->at(id).profile.readError = errorCode;
  state_->changed.notify_all();
}

void SimulatedBackend::setOpenFailure(DeviceId id, std::optional<OpenFailure> failure) {
  std::lock_guard lock(state_->mutex);
  state_->at(id).profile.openFailure = std::move(failure);
}

void SimulatedBackend::setProductString(DeviceId id, std::optional<std::u16string> productString) {
  std::lock_guard lock(state_->mutex);
  state_->at(id).profile.productString = std::move(productString);
}

void SimulatedBackend::setCaps(DeviceId id, HidCaps caps) {
  std::lock_guard lock(state_->mutex);
  state_->at(id).profile.caps = caps;
}

void SimulatedBackend::setWriteFails(DeviceId id, bool fails) {
  std::lock_guard lock(state_->mutex);
  state_->at(id).profile.writeFails = fails;
}

// A write takes its stall when it starts, so one already sleeping keeps the old value.
void SimulatedBackend::setWriteStall(DeviceId id, std::chrono::milliseconds stall) {
  std::lock_guard lock(state_->mutex);
  state_->at(id).profile.writeStall = stall;
}

// Starts again at the first report and wakes blocked reads. An empty list ends the stream, and
// reads then wait for pushed reports.
void SimulatedBackend::setStreamedReports(DeviceId id,
                                          std::vector<std::vector<std::uint8_t>> reports) {
  std::lock_guard lock(state_->mutex);
  auto& device = state_->at(id);
  device.profile.streamedReports = std::move(reports);
  device.nextStreamed = 0;
  state_->changed.notify_all();
}

std::string SimulatedBackend::instanceIdOf(DeviceId id) const {
  std::lock_guard lock(state_->mutex);
  return state_->at(id).instanceId;
}

std::string SimulatedBackend::instanceTagOf(DeviceId id) const {
  std::lock_guard lock(state_->mutex);
  return state_->at(id).instanceTag;
}

std::vector<std::vector<std::uint8_t>> SimulatedBackend::writesTo(DeviceId id) const {
  std::lock_guard lock(state_->mutex);
  return state_->at(id).writes;
}

std::size_t SimulatedBackend::writeAttempts(DeviceId id) const {
  std::lock_guard lock(state_->mutex);
  return state_->at(id).writeAttempts;
}

std::size_t SimulatedBackend::pendingReports(DeviceId id) const {
  std::lock_guard lock(state_->mutex);
  return state_->at(id).reports.size();
}

std::size_t SimulatedBackend::openConnections(DeviceId id) const {
  std::lock_guard lock(state_->mutex);
  return state_->at(id).openNow;
}

// Includes connections to unplugged devices, since each counts until it is destroyed.
std::size_t SimulatedBackend::openConnections() const {
  std::lock_guard lock(state_->mutex);
  std::size_t open = 0;
  for (const auto& [id, device] : state_->devices) {
    open += device.openNow;
  }
  return open;
}

std::size_t SimulatedBackend::openCount(DeviceId id) const {
  std::lock_guard lock(state_->mutex);
  return state_->at(id).opens;
}

std::size_t SimulatedBackend::openAttempts(DeviceId id) const {
  std::lock_guard lock(state_->mutex);
  return state_->at(id).openAttempts;
}

std::size_t SimulatedBackend::productStringReads(DeviceId id) const {
  std::lock_guard lock(state_->mutex);
  return state_->at(id).productStringReads;
}

void SimulatedBackend::setInputReportOnRequest(DeviceId id,
                                               std::optional<std::vector<std::uint8_t>> report) {
  std::lock_guard lock(state_->mutex);
  state_->at(id).profile.inputReportOnRequest = std::move(report);
}

std::size_t SimulatedBackend::inputReportRequests(DeviceId id) const {
  std::lock_guard lock(state_->mutex);
  return state_->at(id).inputReportRequests;
}

std::size_t SimulatedBackend::readRequests(DeviceId id) const {
  std::lock_guard lock(state_->mutex);
  return state_->at(id).readRequests;
}

std::unique_ptr<DeviceChangeSource> SimulatedBackend::makeChangeSource() {
  return std::make_unique<ChangeSource>(state_);
}

std::vector<BackendDeviceInfo> SimulatedBackend::listDevices() {
  std::lock_guard lock(state_->mutex);
  std::vector<BackendDeviceInfo> listing;
  for (const auto& [id, device] : state_->devices) {
    if (device.pluggedIn) {
      listing.push_back({device.instanceId, device.profile.vendorId, device.profile.productId,
                         device.instanceTag});
    }
  }
  return listing;
}

// A refusal through openFailure counts as an attempt but not as an open. An id that no plugged-in
// device has gives the gone error and is counted nowhere.
OpenResult SimulatedBackend::open(const std::string& instanceId) {
  std::lock_guard lock(state_->mutex);
  for (auto& [id, device] : state_->devices) {
    if (device.pluggedIn && device.instanceId == instanceId) {
      ++device.openAttempts;
      if (device.profile.openFailure) {
        return {nullptr, *device.profile.openFailure};
      }
      ++device.openNow;
      ++device.opens;
      return {std::make_unique<Connection>(state_, id), {}};
    }
  }
  return {nullptr, {false, GoneErrorCode, GoneErrorText}};
}

std::optional<std::u16string> SimulatedBackend::productString(const std::string& instanceId) {
  std::lock_guard lock(state_->mutex);
  auto* device = state_->byInstance(instanceId);
  if (device == nullptr) {
    return std::nullopt;
  }
  // Counted even when the device has no product string, but not when no plugged-in device was
  // found.
  ++device->productStringReads;
  return device->profile.productString;
}

std::optional<std::u16string> SimulatedBackend::serialNumberString(const std::string& instanceId) {
  std::lock_guard lock(state_->mutex);
  auto* device = state_->byInstance(instanceId);
  return device != nullptr ? device->profile.serialNumberString : std::nullopt;
}

// A gone or unknown device gives default caps rather than an error.
HidCaps SimulatedBackend::caps(const std::string& instanceId) {
  std::lock_guard lock(state_->mutex);
  auto* device = state_->byInstance(instanceId);
  return device != nullptr ? device->profile.caps : HidCaps{};
}

}  // namespace hid

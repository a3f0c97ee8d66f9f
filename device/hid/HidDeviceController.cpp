#include "device/hid/HidDeviceController.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

namespace hid {

namespace {

// The same device instance in two listings: the same instanceId with the same instanceTag.
std::string instanceKey(const std::string& instanceId, const std::string& instanceTag) {
  return instanceId + '\n' + instanceTag;
}

}  // namespace

HidDeviceController::DispatchScope::DispatchScope(HidDeviceController& controller)
    : controller_(controller) {
  ++controller_.dispatchDepth_;
}

HidDeviceController::DispatchScope::~DispatchScope() {
  if (--controller_.dispatchDepth_ == 0) {
    controller_.endDispatch();
  }
}

HidDeviceController::HidDeviceController(std::unique_ptr<HidBackend> backend, EventLoop& loop,
                                         std::unique_ptr<DeviceChangeSource> changes)
    : backend_(std::move(backend)),
      loop_(loop),
      alive_(std::make_shared<HidDeviceController*>(this)),
      changes_(std::move(changes)) {
  // Queued calls check that the controller still lives: the window may go first.
  auto rescanIfAlive = [weak = std::weak_ptr(alive_)] {
    if (auto controller = weak.lock()) {
      (*controller)->rescan();
    }
  };
  loop_.post(rescanIfAlive);
  if (changes_) {
    changes_->start(loop_, rescanIfAlive);
  }
}

HidDeviceController::~HidDeviceController() {
  destroying_ = true;
  changes_.reset();
  alive_.reset();
  // No handler runs from here on: pending hand-overs are dropped, not served.
  auto stopReader = [](std::unique_ptr<HidDeviceReadThread>& thread) {
    if (thread) {
      thread->stopDropping();
      thread->join();
      thread.reset();
    }
  };
  for (auto* list : {&devices_, &discarded_}) {
    for (auto& device : *list) {
      stopReader(device->readThread_);
      device->connection_.reset();
    }
  }
  for (auto& retired : retired_) {
    stopReader(retired.thread);
  }
  retired_.clear();
  devices_.clear();
  discarded_.clear();
}

HidDevice* HidDeviceController::deviceAt(std::size_t index) const {
  return index < devices_.size() ? devices_[index].get() : nullptr;
}

std::size_t HidDeviceController::readThreadCount() const {
  const auto running = std::count_if(devices_.begin(), devices_.end(),
                                     [](const auto& device) { return device->hasReadThread(); });
  return static_cast<std::size_t>(running) + retired_.size();
}

std::int32_t HidDeviceController::Enumerate() {
  DispatchScope dispatch(*this);
  // Positions, not objects: a handler may check a gone device in, which shortens the list.
  const std::size_t positions = devices_.size();
  std::int32_t calls = 0;
  for (std::size_t index = 0; index < positions && index < devices_.size(); ++index) {
    HidDevice& device = *devices_[index];
    if (!device.IsPluggedIn()) {
      continue;
    }
    ++calls;
    if (OnEnumerate) {
      ReportScope reporting(device);
      const auto handler = OnEnumerate;
      if (!handler(device, static_cast<std::int32_t>(index))) {
        break;
      }
    }
  }
  return calls;
}

bool HidDeviceController::CheckOutByID(HidDevice*& HidDev, std::int32_t Vid, std::int32_t Pid) {
  HidDev = nullptr;
  for (const auto& device : devices_) {
    const auto& ids = device->Attributes();
    if (ids.VendorID == Vid && ids.ProductID == Pid && !device->IsCheckedOut() &&
        checkOut(*device)) {
      HidDev = device.get();
      return true;
    }
  }
  return false;
}

bool HidDeviceController::CheckOutByIndex(HidDevice*& HidDev, std::int32_t Idx) {
  HidDev = nullptr;
  if (Idx < 0 || static_cast<std::size_t>(Idx) >= devices_.size()) {
    return false;
  }
  HidDevice& device = *devices_[static_cast<std::size_t>(Idx)];
  if (device.IsCheckedOut() || !checkOut(device)) {
    return false;
  }
  HidDev = &device;
  return true;
}

void HidDeviceController::CheckIn(HidDevice*& HidDev) {
  if (HidDev == nullptr) {
    return;
  }
  HidDevice* device = HidDev;
  // A check-in nested in the same device's check-in (from a handler it serves) leaves the
  // work to the outer one.
  if (!contains(device) || !device->IsCheckedOut() || device->checkingIn_) {
    HidDev = nullptr;
    return;
  }
  DispatchScope dispatch(*this);
  checkIn(*device);
  HidDev = nullptr;
}

bool HidDeviceController::checkOut(HidDevice& device) {
  if (destroying_ || !device.pluggedIn_ || device.checkedOut_) {
    return false;
  }
  // A device its owner could neither read nor write is not handed out: a check-out that
  // succeeded anyway would let the owner take a dead device for a working one.
  if (!device.openConnection()) {
    return false;
  }
  device.checkedOut_ = true;
  device.startReadThreadIfPossible();
  return true;
}

void HidDeviceController::checkIn(HidDevice& device) {
  device.checkingIn_ = true;
  if (device.readThread_) {
    // Serves the thread's hand-overs while it winds down, so its handlers may run right here.
    if (device.readThread_->stopServing()) {
      device.readThread_->join();
      device.readThread_.reset();
    } else {
      // Checked in from inside the thread's own hand-over: the thread ends once that handler
      // returns, and is joined then, still reading through its own connection. A call posted
      // now runs after the handler, so the connection closes even when nothing else happens.
      retired_.push_back({std::move(device.readThread_), std::move(device.connection_)});
      loop_.post([weak = std::weak_ptr(alive_)] {
        if (auto controller = weak.lock()) {
          (*controller)->reapRetiredThreads();
        }
      });
    }
  }
  device.connection_.reset();
  device.checkingIn_ = false;
  device.checkedOut_ = false;
  if (!device.pluggedIn_) {
    discard(device);
  }
}

void HidDeviceController::discard(HidDevice& device) {
  const auto found = std::find_if(devices_.begin(), devices_.end(),
                                  [&](const auto& entry) { return entry.get() == &device; });
  if (found == devices_.end()) {
    return;
  }
  device.connection_.reset();
  discarded_.push_back(std::move(*found));
  devices_.erase(found);
  if (dispatchDepth_ == 0) {
    endDispatch();
  }
}

void HidDeviceController::endDispatch() {
  // Moved out first: a destructor must not see the list half-cleared.
  auto discarded = std::move(discarded_);
  discarded_.clear();
  discarded.clear();
  reapRetiredThreads();
}

void HidDeviceController::reapRetiredThreads() {
  // A retired thread whose handler has returned only has to notice its stop request and end,
  // without another read, so joining it here is short.
  std::erase_if(retired_, [](RetiredReader& retired) {
    if (retired.thread->isHandingOver()) {
      return false;
    }
    retired.thread->join();
    return true;
  });
}

bool HidDeviceController::contains(const HidDevice* device) const {
  return std::any_of(devices_.begin(), devices_.end(),
                     [&](const auto& entry) { return entry.get() == device; });
}

HidDevice* HidDeviceController::findBySerial(std::uint64_t serial) const {
  for (const auto& device : devices_) {
    if (device->serial_ == serial) {
      return device.get();
    }
  }
  return nullptr;
}

void HidDeviceController::rescan() {
  if (destroying_) {
    return;
  }
  if (rescanning_) {
    ++droppedRescans_;  // a handler pumped messages: rescans never overlap
    return;
  }
  rescanning_ = true;
  struct EndRescan {
    bool& rescanning;
    ~EndRescan() { rescanning = false; }
  } endRescan{rescanning_};
  DispatchScope dispatch(*this);

  const bool initial = std::exchange(initialRescanPending_, false);
  const std::vector<BackendDeviceInfo> listing = backend_->listDevices();
  std::unordered_set<std::string> listed;
  for (const auto& info : listing) {
    listed.insert(instanceKey(info.instanceId, info.instanceTag));
  }

  // Decided up front, by serial number: handlers may check devices in and so shorten the list.
  std::vector<std::uint64_t> gone;
  std::unordered_set<std::string> present;
  for (const auto& device : devices_) {
    if (!device->pluggedIn_) {
      continue;  // gone before; stays until checked in, and a same-named listing is a new device
    }
    const std::string key = instanceKey(device->instanceId_, device->instanceTag_);
    if (listed.contains(key)) {
      present.insert(key);
    } else {
      gone.push_back(device->serial_);
    }
  }
  std::vector<BackendDeviceInfo> arrivals;
  for (const auto& info : listing) {
    if (present.insert(instanceKey(info.instanceId, info.instanceTag)).second) {
      arrivals.push_back(info);
    }
  }

  bool changed = false;
  for (const std::uint64_t serial : gone) {
    HidDevice* device = findBySerial(serial);
    if (device == nullptr) {
      continue;  // checked in meanwhile by another device's notification
    }
    changed = true;
    device->pluggedIn_ = false;
    if (!std::exchange(device->unplugFired_, true) && device->OnUnplug) {
      const auto handler = device->OnUnplug;
      handler(*device);
    }
    // The unplug handler may have checked the device in, which discarded it.
    device = findBySerial(serial);
    if (device != nullptr && OnRemoval) {
      ReportScope reporting(*device);
      const auto handler = OnRemoval;
      handler(*device);
    }
    device = findBySerial(serial);
    if (device != nullptr && !device->checkedOut_) {
      discard(*device);
    }
  }

  ReadTiming timing{DevThreadSleepTime, DevPollingDelayTime};
  for (const auto& info : arrivals) {
    changed = true;
    devices_.push_back(
        std::unique_ptr<HidDevice>(new HidDevice(*this, info, nextSerial_++, timing)));
    HidDevice& device = *devices_.back();
    if (OnArrival) {
      ReportScope reporting(device);
      const auto handler = OnArrival;
      handler(device);
    }
  }

  // The system reports a change of a node's access rights (a udev rule applied anew) as a
  // change of the device, which leaves the listing as it was: a device that could not be opened
  // may open now, so its would-be owner hears of the change and may try again.
  const bool unopenedPresent =
      std::any_of(devices_.begin(), devices_.end(), [](const auto& device) {
        return device->pluggedIn_ && !device->checkedOut_ && device->openFailure_.has_value();
      });
  if ((changed || initial || unopenedPresent) && OnDeviceChange) {
    const auto handler = OnDeviceChange;
    handler();
  }
}

}  // namespace hid

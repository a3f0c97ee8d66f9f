// The HID controller of the window: the list of the system's HID devices, the rescans that follow
// the system's device changes with their notifications, enumeration, check-out and check-in.
// Everything runs on the window's thread; the only other threads are the devices' input threads.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "device/hid/EventLoop.h"
#include "device/hid/HidBackend.h"
#include "device/hid/HidDevice.h"

namespace hid {

class HidDeviceController {
 public:
  // Queues the initial rescan on loop; it runs at the first processing of pending messages.
  // changes may be null (tests call rescan() themselves). loop must outlive the controller.
  HidDeviceController(std::unique_ptr<HidBackend> backend, EventLoop& loop,
                      std::unique_ptr<DeviceChangeSource> changes);
  // Stops every input thread and discards every device without calling any handler.
  ~HidDeviceController();

  HidDeviceController(const HidDeviceController&) = delete;
  HidDeviceController& operator=(const HidDeviceController&) = delete;

  // Notifications of a rescan; see rescan().
  std::function<void(HidDevice&)> OnArrival;
  std::function<void(HidDevice&)> OnDeviceUnplug;  // handed to each new device as its OnUnplug
  std::function<void(HidDevice&)> OnRemoval;
  std::function<void()> OnDeviceChange;
  // Called by Enumerate for each device; returning false ends the enumeration.
  std::function<bool(HidDevice&, std::int32_t Idx)> OnEnumerate;
  // Handed to each new device as its OnData and OnDataError.
  DataHandler OnDeviceData;
  DataErrorHandler OnDeviceDataError;
  // Handed to each new device as its input thread's timing.
  std::chrono::milliseconds DevThreadSleepTime{100};
  std::chrono::milliseconds DevPollingDelayTime{0};

  // Calls OnEnumerate for each plugged-in device, over as many list positions as the list held at
  // the start, until a call returns false. Returns the number of calls. Does not rescan.
  std::int32_t Enumerate();
  // Sets HidDev to none, then checks out the first free plugged-in device with these IDs that
  // can be opened for reading and writing.
  bool CheckOutByID(HidDevice*& HidDev, std::int32_t Vid, std::int32_t Pid);
  // Sets HidDev to none, then checks out the device at list position Idx when it is free and can
  // be opened for reading and writing.
  bool CheckOutByIndex(HidDevice*& HidDev, std::int32_t Idx);
  // Stops the device's input thread, serving its hand-overs until it has ended, and closes the
  // device; a plugged-in device becomes free, a gone one is discarded. HidDev becomes none.
  // Safe from inside the device's own notifications, also during a rescan.
  void CheckIn(HidDevice*& HidDev);

  // Lists the system's devices and compares the listing with the list. For each known device
  // that has gone: IsPluggedIn false, its OnUnplug, OnRemoval, then a free one is discarded
  // (a checked-out one stays, gone, until checked in). Then for each new device in listing
  // order: appended, then OnArrival. Then one OnDeviceChange when anything was reported, the
  // rescan is the initial one, or a free plugged-in device that could not be opened is in the
  // list (the change reported may be its access rights). A rescan asked for while one runs is
  // dropped.
  void rescan();

  // Observation, for tests and tools.
  std::size_t deviceCount() const { return devices_.size(); }
  HidDevice* deviceAt(std::size_t index) const;
  // Input threads that have not been joined yet.
  std::size_t readThreadCount() const;
  bool isRescanning() const { return rescanning_; }
  std::size_t droppedRescanCount() const { return droppedRescans_; }
  HidBackend& backend() const { return *backend_; }

 private:
  friend class HidDevice;

  // Held while a program handler may run. Devices discarded meanwhile are destroyed only when
  // the outermost scope ends, as the running handler may belong to one of them (a device checked
  // in from inside its own OnUnplug or OnData).
  class DispatchScope {
   public:
    explicit DispatchScope(HidDeviceController& controller);
    ~DispatchScope();
    DispatchScope(const DispatchScope&) = delete;
    DispatchScope& operator=(const DispatchScope&) = delete;

   private:
    HidDeviceController& controller_;
  };
  // Marks a device as being reported, which lets ProductName read a free device.
  class ReportScope {
   public:
    explicit ReportScope(HidDevice& device) : device_(device) { ++device_.reportDepth_; }
    ~ReportScope() { --device_.reportDepth_; }
    ReportScope(const ReportScope&) = delete;
    ReportScope& operator=(const ReportScope&) = delete;

   private:
    HidDevice& device_;
  };

  bool checkOut(HidDevice& device);
  void checkIn(HidDevice& device);
  void discard(HidDevice& device);
  void endDispatch();
  bool contains(const HidDevice* device) const;
  HidDevice* findBySerial(std::uint64_t serial) const;
  void reapRetiredThreads();

  std::unique_ptr<HidBackend> backend_;
  EventLoop& loop_;
  // Lets queued calls (the initial rescan, change reports) find out that the controller is gone.
  std::shared_ptr<HidDeviceController*> alive_;
  std::vector<std::unique_ptr<HidDevice>> devices_;
  std::vector<std::unique_ptr<HidDevice>> discarded_;
  // Threads stopped from inside their own hand-over: they end once that handler returns.
  struct RetiredReader {
    std::unique_ptr<HidDeviceReadThread> thread;
    std::unique_ptr<BackendConnection> connection;
  };
  std::vector<RetiredReader> retired_;
  int dispatchDepth_ = 0;
  bool rescanning_ = false;
  bool initialRescanPending_ = true;
  bool destroying_ = false;
  std::size_t droppedRescans_ = 0;
  std::uint64_t nextSerial_ = 1;
  // Last: it may report changes until it is destroyed, first.
  std::unique_ptr<DeviceChangeSource> changes_;
};

}  // namespace hid

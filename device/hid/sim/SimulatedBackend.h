// In-memory HID devices that tests and the demo plug and unplug. Every member is thread-safe, so
// a test may push reports from any thread while the controller's input threads read them.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "device/hid/EventLoop.h"
#include "device/hid/HidBackend.h"

namespace hid {

class SimulatedBackend : public HidBackend {
 public:
  // What a read of an unplugged device fails with: Windows' "device not connected", the code a
  // real generator's input channel reports once it has gone.
  static constexpr std::uint32_t GoneErrorCode = 1167;
  // And the system's text for it, which an open of a gone device fails with.
  static constexpr const char* GoneErrorText = "The device is not connected.";
  // The generator's reports: a report-ID byte and 64 data bytes each way.
  static constexpr std::uint16_t GeneratorReportLength = 65;

  using DeviceId = std::uint64_t;

  struct DeviceProfile {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::optional<std::u16string> productString = u"";           // nothing: it cannot be read
    std::optional<std::u16string> serialNumberString;            // nothing: it has none
    HidCaps caps{GeneratorReportLength, GeneratorReportLength};  // zeros: cannot be read
    // Every open fails so while set, as with a node the user may not open; cleared, the next
    // open succeeds.
    std::optional<OpenFailure> openFailure;
    bool writeFails = false;
    // Each write blocks this long first; one that would block past WriteTimeout fails then.
    std::chrono::milliseconds writeStall{0};
    // Answers each output report with an input report of the same bytes.
    bool echo = false;
    // What a GET_REPORT request is answered with (report-ID byte first); an echoing device
    // answers with its last written report from then on. Nothing: the request is refused, as by
    // a device that does not answer GET_REPORT.
    std::optional<std::vector<std::uint8_t>> inputReportOnRequest;
    // Every read request fails with this code (while set), as on a device the system refuses.
    std::optional<std::uint32_t> readError;
    // A device that sends as fast as it is read: a read that finds no queued report delivers the
    // next of these at once, round and round. Empty: the device only sends what is queued.
    std::vector<std::vector<std::uint8_t>> streamedReports;
    // The instance id to list the device under, as a system that hands a path on to the next
    // device does (hidraw nodes); each plug still gets an instance tag of its own. Empty: a new
    // id for each plug.
    std::string reusedInstanceId;
  };

  SimulatedBackend();
  ~SimulatedBackend() override;

  // Another handle on the same devices: a test or the demo keeps one to plug, unplug and look,
  // while the controller owns the other.
  std::unique_ptr<SimulatedBackend> sharedHandle() const;

  // Plugs a device in; it shows up at the next listing. Each plug gets a new instance id.
  DeviceId plug(DeviceProfile profile);
  // Unplugs a device: it leaves the listings, its pending and later reads fail with
  // GoneErrorCode and its writes fail, as a real device's do.
  void unplug(DeviceId id);
  // Queues an input report (report-ID byte first) for the device's reads.
  void pushReport(DeviceId id, std::vector<std::uint8_t> report);
  void setReadError(DeviceId id, std::optional<std::uint32_t> errorCode);
  void setOpenFailure(DeviceId id, std::optional<OpenFailure> failure);
  void setProductString(DeviceId id, std::optional<std::u16string> productString);
  void setCaps(DeviceId id, HidCaps caps);
  void setWriteFails(DeviceId id, bool fails);
  void setWriteStall(DeviceId id, std::chrono::milliseconds stall);
  // Starts (or, with none, stops) the device's endless stream; see DeviceProfile::streamedReports.
  void setStreamedReports(DeviceId id, std::vector<std::vector<std::uint8_t>> reports);
  // See DeviceProfile::inputReportOnRequest.
  void setInputReportOnRequest(DeviceId id, std::optional<std::vector<std::uint8_t>> report);
  std::size_t inputReportRequests(DeviceId id) const;

  std::string instanceIdOf(DeviceId id) const;
  std::string instanceTagOf(DeviceId id) const;
  // Every report written to the device, in order; failed writes are not in it.
  std::vector<std::vector<std::uint8_t>> writesTo(DeviceId id) const;
  std::size_t writeAttempts(DeviceId id) const;  // failed ones included
  std::size_t pendingReports(DeviceId id) const;
  // Connections currently open, to one device or to all.
  std::size_t openConnections(DeviceId id) const;
  std::size_t openConnections() const;
  std::size_t openCount(DeviceId id) const;     // opens ever made
  std::size_t openAttempts(DeviceId id) const;  // failed ones included
  std::size_t productStringReads(DeviceId id) const;
  std::size_t readRequests(DeviceId id) const;

  // A change source that reports every plug and unplug of this backend through loop.post.
  std::unique_ptr<DeviceChangeSource> makeChangeSource();

  // HidBackend
  std::vector<BackendDeviceInfo> listDevices() override;
  OpenResult open(const std::string& instanceId) override;
  std::optional<std::u16string> productString(const std::string& instanceId) override;
  std::optional<std::u16string> serialNumberString(const std::string& instanceId) override;
  HidCaps caps(const std::string& instanceId) override;

 private:
  struct State;
  class Connection;
  class ChangeSource;
  explicit SimulatedBackend(std::shared_ptr<State> state);
  std::shared_ptr<State> state_;  // shared with connections and change sources, which may outlive
};

}  // namespace hid

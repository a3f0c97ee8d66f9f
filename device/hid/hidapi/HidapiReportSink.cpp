#include "device/hid/hidapi/HidapiReportSink.h"

#include <hidapi.h>

namespace hid {

namespace {

class HidapiReportSink final : public ReportSink {
 public:
  explicit HidapiReportSink(hid_device* device) : device_(device) {}
  ~HidapiReportSink() override { hid_close(device_); }

  HidapiReportSink(const HidapiReportSink&) = delete;
  HidapiReportSink& operator=(const HidapiReportSink&) = delete;

  std::optional<std::size_t> write(std::span<const std::uint8_t> report) override {
    const int written = hid_write(device_, report.data(), report.size());
    if (written < 0) {
      return std::nullopt;
    }
    return static_cast<std::size_t>(written);
  }

 private:
  hid_device* device_;
};

}  // namespace

std::unique_ptr<ReportSink> openHidapiReportSink(const std::string& path) {
  hid_device* device = hid_open_path(path.c_str());
  if (device == nullptr) {
    return nullptr;
  }
  return std::make_unique<HidapiReportSink>(device);
}

}  // namespace hid

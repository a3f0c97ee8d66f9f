// The advertiser of a build without Avahi's client library: --mdns says so.
#include "scpid/MdnsAdvertiser.h"

struct MdnsAdvertiser::State {};

MdnsAdvertiser::MdnsAdvertiser() = default;
std::optional<std::string> MdnsAdvertiser::missingOnThisSystem() {
  return std::nullopt;
}

MdnsAdvertiser::~MdnsAdvertiser() = default;

base::Result<void, std::string> MdnsAdvertiser::start(const std::string& /*name*/,
                                                      std::uint16_t /*port*/,
                                                      const AnnounceScope& /*scope*/,
                                                      std::optional<std::uint16_t> /*mapper*/) {
  return base::fail(
      std::string("this tivolan-scpid was built without Avahi (libavahi-client-dev)"));
}

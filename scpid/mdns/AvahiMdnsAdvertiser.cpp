#include "scpid/MdnsAdvertiser.h"

#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/thread-watch.h>

#include <optional>
#include <string>

namespace {

constexpr const char* ServiceType = "_scpi-raw._tcp";
// VISA's finders look for a VXI-11 instrument at its port mapper (RFC 1833's port 111).
constexpr const char* Vxi11ServiceType = "_vxi-11._tcp";

}  // namespace

// Touched by Avahi's thread in its callbacks, and by the daemon's thread only under the poll's
// lock or before the thread starts and after it stops.
struct MdnsAdvertiser::State {
  AvahiThreadedPoll* poll = nullptr;
  AvahiClient* client = nullptr;
  AvahiEntryGroup* group = nullptr;
  std::string name;
  std::uint16_t port = 0;
  std::optional<std::uint16_t> portMapperPort;
  AvahiIfIndex interface = AVAHI_IF_UNSPEC;
  AvahiProtocol protocol = AVAHI_PROTO_UNSPEC;

  void publish();
  // Another service has the name: the next one ("… #2"), as every mDNS service takes.
  void takeAlternativeName() {
    char* alternative = avahi_alternative_service_name(name.c_str());
    name = alternative;
    avahi_free(alternative);
  }
};

namespace {

void onGroupState(AvahiEntryGroup* group, AvahiEntryGroupState state, void* userdata) {
  // A service elsewhere on the network took the name first.
  if (state == AVAHI_ENTRY_GROUP_COLLISION) {
    auto* s = static_cast<MdnsAdvertiser::State*>(userdata);
    s->takeAlternativeName();
    avahi_entry_group_reset(group);
    s->publish();
  }
}

}  // namespace

void MdnsAdvertiser::State::publish() {
  if (group == nullptr) {
    group = avahi_entry_group_new(client, onGroupState, this);
    if (group == nullptr) {
      return;
    }
  }
  if (!avahi_entry_group_is_empty(group)) {
    return;
  }
  // A service of this machine's own (a second daemon) may hold the name already: both services
  // take the next name together.
  const auto add = [this](const char* type, std::uint16_t at) {
    return avahi_entry_group_add_service(group, interface, protocol,
                                         static_cast<AvahiPublishFlags>(0), name.c_str(), type,
                                         nullptr, nullptr, at, nullptr);
  };
  int added = 0;
  for (;;) {
    added = add(ServiceType, port);
    if (added == AVAHI_OK && portMapperPort) {
      added = add(Vxi11ServiceType, *portMapperPort);
    }
    if (added != AVAHI_ERR_COLLISION) {
      break;
    }
    avahi_entry_group_reset(group);
    takeAlternativeName();
  }
  if (added == AVAHI_OK) {
    avahi_entry_group_commit(group);
  }
}

namespace {

void onClientState(AvahiClient* client, AvahiClientState state, void* userdata) {
  auto* s = static_cast<MdnsAdvertiser::State*>(userdata);
  s->client = client;  // the first call comes before avahi_client_new has returned
  if (state == AVAHI_CLIENT_S_RUNNING) {
    s->publish();
  } else if (state == AVAHI_CLIENT_S_COLLISION || state == AVAHI_CLIENT_S_REGISTERING) {
    if (s->group != nullptr) {
      avahi_entry_group_reset(s->group);
    }
  }
}

}  // namespace

MdnsAdvertiser::MdnsAdvertiser() : state_(std::make_unique<State>()) {}

std::optional<std::string> MdnsAdvertiser::missingOnThisSystem() {
  return std::nullopt;
}

MdnsAdvertiser::~MdnsAdvertiser() {
  if (state_->poll != nullptr) {
    avahi_threaded_poll_stop(state_->poll);
    if (state_->client != nullptr) {
      avahi_client_free(state_->client);  // frees the entry group too
    }
    avahi_threaded_poll_free(state_->poll);
  }
}

base::Result<void, std::string> MdnsAdvertiser::start(const std::string& name, std::uint16_t port,
                                                      const AnnounceScope& scope,
                                                      std::optional<std::uint16_t> portMapperPort) {
  state_->name = name;
  state_->port = port;
  state_->portMapperPort = portMapperPort;
  if (scope.interfaceIndex) {
    state_->interface = static_cast<AvahiIfIndex>(*scope.interfaceIndex);
  }
  switch (scope.family) {
    case AnnounceScope::Family::Any:
      state_->protocol = AVAHI_PROTO_UNSPEC;
      break;
    case AnnounceScope::Family::IPv4:
      state_->protocol = AVAHI_PROTO_INET;
      break;
    case AnnounceScope::Family::IPv6:
      state_->protocol = AVAHI_PROTO_INET6;
      break;
  }
  state_->poll = avahi_threaded_poll_new();
  if (state_->poll == nullptr) {
    return base::fail(std::string("cannot start Avahi's event loop"));
  }
  int error = 0;
  AvahiClient* client =
      avahi_client_new(avahi_threaded_poll_get(state_->poll), static_cast<AvahiClientFlags>(0),
                       onClientState, state_.get(), &error);
  if (client == nullptr) {
    return base::fail(std::string("cannot reach the Avahi daemon: ") + avahi_strerror(error));
  }
  state_->client = client;
  if (avahi_threaded_poll_start(state_->poll) < 0) {
    return base::fail(std::string("cannot start Avahi's thread"));
  }
  return {};
}

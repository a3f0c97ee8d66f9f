// Where the daemon's mDNS announcement may go: only where a client can connect to the address it
// listens on, so that nobody on the network is shown an instrument that refuses them. A daemon
// on the loopback address is announced on the loopback interface alone, one on a wildcard address
// on every interface, one on a given address on the interface that holds it.
#pragma once

#include <optional>
#include <string>

#include "base/Result.h"
#include "scpid/ListenAddress.h"

struct AnnounceScope {
  enum class Family { Any, IPv4, IPv6 };
  // The interface's index, nothing for every interface.
  std::optional<unsigned> interfaceIndex;
  // The interface's name, for the log: "lo", "eth0", or empty for every interface.
  std::string interfaceName;
  Family family = Family::Any;
  bool operator==(const AnnounceScope&) const = default;
};

// The scope of a daemon listening on address, from the system's interfaces; the text says why
// there is none (no interface holds the address, or the system lists none).
base::Result<AnnounceScope, std::string> announceScopeFor(const ListenAddress& address);

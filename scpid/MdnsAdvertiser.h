// Announces the daemon on the local network as an SCPI raw-socket service (_scpi-raw._tcp),
// the way LXI instruments do, so `lxi discover --mdns` and avahi-browse find it, and as a VXI-11
// instrument (_vxi-11._tcp, at the port mapper's port) where a port mapper leads to its core
// channel. Avahi runs its
// client on a thread of its own (network I/O only); nothing of the daemon's logic runs there.
// On Windows the system's DNS-SD service announces it (DnsServiceRegister), where the system has
// one.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/Result.h"
#include "scpid/AnnounceScope.h"

class MdnsAdvertiser {
 public:
  MdnsAdvertiser();
  // Withdraws the announcement.
  ~MdnsAdvertiser();
  MdnsAdvertiser(const MdnsAdvertiser&) = delete;
  MdnsAdvertiser& operator=(const MdnsAdvertiser&) = delete;

  // Nothing where this system can announce; else why it cannot (a Windows older than 10 1809, or
  // Wine, has no DNS-SD API), and the daemon serves without an announcement. A system that could
  // but does not (no Avahi daemon) is start()'s failure.
  static std::optional<std::string> missingOnThisSystem();

  // Starts announcing `name` on `port`, within scope, and as VXI-11 at `portMapperPort` when one
  // is given; the text says why it cannot (no Avahi daemon).
  base::Result<void, std::string> start(const std::string& name, std::uint16_t port,
                                        const AnnounceScope& scope,
                                        std::optional<std::uint16_t> portMapperPort = std::nullopt);

  // What the advertiser of the build keeps (Avahi's poll, client and entry group); its callbacks
  // reach it.
  struct State;

 private:
  std::unique_ptr<State> state_;
};

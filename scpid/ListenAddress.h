// Where the daemon listens: "ADDR[:PORT]" as --listen takes it. ADDR is an IPv4 address, an IPv6
// address in brackets ("[::1]:5025") or one without a port ("::"), or "localhost"; PORT is
// 5025 when left out, the raw-socket SCPI port of LXI instruments.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

inline constexpr std::uint16_t ScpiRawPort = 5025;

struct ListenAddress {
  std::string host;  // numeric, as inet_pton takes it
  bool ipv6 = false;
  std::uint16_t port = ScpiRawPort;
  bool operator==(const ListenAddress&) const = default;
};

// The loopback address: nobody else on the network reaches a daemon that was not told to listen.
ListenAddress loopbackAddress();

// Nothing when the text is not an address and port.
std::optional<ListenAddress> parseListenAddress(std::string_view text);
// "127.0.0.1:5025", "[::1]:5025".
std::string listenAddressText(const ListenAddress& address);

#include "scpid/ListenAddress.h"

#include <charconv>

#include "scpid/os/Sockets.h"

namespace {

std::optional<std::uint16_t> parsePort(std::string_view text) {
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Port 0 asks the system for any free port: the tests use it.
  if (text.empty() || error != std::errc{} || end != text.data() + text.size() || value > 65535) {
    return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

bool isAddress(const std::string& host, bool ipv6) {
  unsigned char bytes[16];
  return inet_pton(ipv6 ? AF_INET6 : AF_INET, host.c_str(), bytes) == 1;
}

}  // namespace

ListenAddress loopbackAddress() {
  return ListenAddress{"127.0.0.1", false, ScpiRawPort};
}

std::optional<ListenAddress> parseListenAddress(std::string_view text) {
  ListenAddress address;
  std::string_view portText;
  if (text.starts_with('[')) {
    const std::size_t close = text.find(']');
    if (close == std::string_view::npos) {
      return std::nullopt;
    }
    address.host = std::string(text.substr(1, close - 1));
    address.ipv6 = true;
    const std::string_view rest = text.substr(close + 1);
    if (!rest.empty()) {
      if (!rest.starts_with(':')) {
        return std::nullopt;
      }
      portText = rest.substr(1);
      if (portText.empty()) {
        return std::nullopt;
      }
    }
  } else if (text.find(':') != text.rfind(':')) {
    address.host = std::string(text);  // a bare IPv6 address: no port
    address.ipv6 = true;
  } else {
    const std::size_t colon = text.find(':');
    address.host = std::string(text.substr(0, colon));
    if (colon != std::string_view::npos) {
      portText = text.substr(colon + 1);
      if (portText.empty()) {
        return std::nullopt;
      }
    }
    if (address.host == "localhost") {
      address.host = "127.0.0.1";
    }
  }
  if (!portText.empty()) {
    const auto port = parsePort(portText);
    if (!port) {
      return std::nullopt;
    }
    address.port = *port;
  }
  if (!isAddress(address.host, address.ipv6)) {
    return std::nullopt;
  }
  return address;
}

std::string listenAddressText(const ListenAddress& address) {
  const std::string port = std::to_string(address.port);
  return address.ipv6 ? "[" + address.host + "]:" + port : address.host + ":" + port;
}

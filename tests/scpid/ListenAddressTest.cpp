// What --listen takes.
#include "scpid/ListenAddress.h"

#include <gtest/gtest.h>

namespace {

// The flag in an address is true for IPv6, and a text without a port gets 5025. A bare IPv6
// address can't carry a port, since its colons would be ambiguous, hence the brackets.
TEST(ListenAddress, ReadsAddressesAndPorts) {
  struct Case {
    const char* name;
    std::string_view text;
    std::optional<ListenAddress> address;
  };
  const Case cases[] = {
      {"IPv4 with port", "192.168.1.20:6000", ListenAddress{"192.168.1.20", false, 6000}},
      {"IPv4, default port", "0.0.0.0", ListenAddress{"0.0.0.0", false, 5025}},
      {"localhost", "localhost:5026", ListenAddress{"127.0.0.1", false, 5026}},
      {"port 0: any free port", "127.0.0.1:0", ListenAddress{"127.0.0.1", false, 0}},
      {"IPv6 in brackets", "[::1]:5025", ListenAddress{"::1", true, 5025}},
      {"IPv6 in brackets, no port", "[::]", ListenAddress{"::", true, 5025}},
      {"bare IPv6", "fe80::1", ListenAddress{"fe80::1", true, 5025}},
      {"a name", "example.org:5025", std::nullopt},
      {"port past 65535", "127.0.0.1:65536", std::nullopt},
      {"empty port", "127.0.0.1:", std::nullopt},
      {"port not a number", "127.0.0.1:scpi", std::nullopt},
      {"unclosed bracket", "[::1:5025", std::nullopt},
      {"garbage after bracket", "[::1]x", std::nullopt},
      {"empty", "", std::nullopt},
  };
  // The comparison is between optionals, so a refusal has to be nullopt and an accepted text has
  // to match in host, family and port.
  for (const auto& c : cases) {
    EXPECT_EQ(parseListenAddress(c.text), c.address) << c.name;
  }
  // The text form brackets IPv6 hosts, so it reads back through the parser: "[::1]:5025" is also a
  // row above.
  EXPECT_EQ(listenAddressText(ListenAddress{"::1", true, 5025}), "[::1]:5025");
  EXPECT_EQ(listenAddressText(loopbackAddress()), "127.0.0.1:5025");
}

}  // namespace

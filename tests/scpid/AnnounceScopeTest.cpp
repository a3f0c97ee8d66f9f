// Where --mdns announces the daemon, from the address it listens on and this machine's own
// interfaces: every Linux machine has its loopback interface, lo.
#include "scpid/AnnounceScope.h"

#include <gtest/gtest.h>
#include <net/if.h>

#include <string>

namespace {

ListenAddress at(const char* host, bool ipv6) {
  return ListenAddress{host, ipv6, 5025};
}

TEST(AnnounceScope, ALoopbackDaemonIsAnnouncedOnTheLoopbackInterfaceAlone) {
  const unsigned lo = if_nametoindex("lo");
  ASSERT_NE(lo, 0u);
  struct Case {
    ListenAddress address;
    AnnounceScope::Family family;
  };
  for (const Case& c : {Case{at("127.0.0.1", false), AnnounceScope::Family::IPv4},
                        Case{at("::1", true), AnnounceScope::Family::IPv6}}) {
    SCOPED_TRACE(c.address.host);
    const auto scope = announceScopeFor(c.address);
    ASSERT_TRUE(scope.ok()) << scope.problem();
    EXPECT_EQ(*scope, (AnnounceScope{lo, "lo", c.family}));
  }
}

TEST(AnnounceScope, AWildcardDaemonIsAnnouncedOnEveryInterfaceOfItsFamilies) {
  EXPECT_EQ(announceScopeFor(at("0.0.0.0", false)).value(),
            (AnnounceScope{std::nullopt, "", AnnounceScope::Family::IPv4}));
  // "::" takes IPv4 connections too.
  EXPECT_EQ(announceScopeFor(at("::", true)).value(),
            (AnnounceScope{std::nullopt, "", AnnounceScope::Family::Any}));
}

TEST(AnnounceScope, AnAddressNoInterfaceHoldsIsNotAnnounced) {
  // TEST-NET-3 (RFC 5737): documentation only, never an interface's address.
  const auto scope = announceScopeFor(at("203.0.113.77", false));
  ASSERT_FALSE(scope.ok());
  EXPECT_NE(scope.problem().find("203.0.113.77"), std::string::npos);
}

}  // namespace

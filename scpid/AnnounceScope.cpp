#include "scpid/AnnounceScope.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cerrno>
#include <cstring>

namespace {

bool isWildcard(const ListenAddress& address) {
  return address.host == "0.0.0.0" || address.host == "::";
}

// Whether the interface address is the one the daemon listens on.
bool holds(const sockaddr* interfaceAddress, const ListenAddress& address) {
  if (interfaceAddress == nullptr) {
    return false;
  }
  if (address.ipv6) {
    in6_addr wanted{};
    return interfaceAddress->sa_family == AF_INET6 &&
           inet_pton(AF_INET6, address.host.c_str(), &wanted) == 1 &&
           std::memcmp(&reinterpret_cast<const sockaddr_in6*>(interfaceAddress)->sin6_addr, &wanted,
                       sizeof wanted) == 0;
  }
  in_addr wanted{};
  return interfaceAddress->sa_family == AF_INET &&
         inet_pton(AF_INET, address.host.c_str(), &wanted) == 1 &&
         reinterpret_cast<const sockaddr_in*>(interfaceAddress)->sin_addr.s_addr == wanted.s_addr;
}

}  // namespace

base::Result<AnnounceScope, std::string> announceScopeFor(const ListenAddress& address) {
  AnnounceScope scope;
  if (isWildcard(address)) {
    // "::" takes IPv4 connections too, as Linux's sockets do unless told otherwise.
    scope.family = address.ipv6 ? AnnounceScope::Family::Any : AnnounceScope::Family::IPv4;
    return scope;
  }
  scope.family = address.ipv6 ? AnnounceScope::Family::IPv6 : AnnounceScope::Family::IPv4;
  ifaddrs* interfaces = nullptr;
  if (getifaddrs(&interfaces) != 0) {
    return base::fail(std::string("cannot list the network interfaces: ") + std::strerror(errno));
  }
  for (const ifaddrs* i = interfaces; i != nullptr; i = i->ifa_next) {
    if (holds(i->ifa_addr, address)) {
      scope.interfaceName = i->ifa_name;
      scope.interfaceIndex = if_nametoindex(i->ifa_name);
      break;
    }
  }
  freeifaddrs(interfaces);
  if (!scope.interfaceIndex || *scope.interfaceIndex == 0) {
    return base::fail("no network interface holds " + address.host + ", so nobody could reach it");
  }
  return scope;
}

// Windows: the interfaces from GetAdaptersAddresses (IP Helper), whose unicast addresses are
// compared with the one the daemon listens on.
#include <winsock2.h>
#include <ws2tcpip.h>
// After winsock2.h: it needs its types.
#include <iphlpapi.h>

#include <cstring>
#include <vector>

#include "scpid/AnnounceScope.h"

namespace {

// Compares the text, not a parsed address: "::" matches, while the same address written
// "0:0:0:0:0:0:0:0" goes on to the adapter search.
bool isWildcard(const ListenAddress& address) {
  return address.host == "0.0.0.0" || address.host == "::";
}

// Compares parsed bytes, so "::1" and "0:0:0:0:0:0:0:1" are the same address. The family is
// checked before the cast, as the sockaddr may be of either kind, and a host that is no numeric
// address of the wanted family matches nothing.
bool holds(const sockaddr* interfaceAddress, const ListenAddress& address) {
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

// The first call only measures. Length -1 makes the count include the terminating zero: "Wi-Fi"
// gives 6, and the last pop_back leaves 5.
std::string utf8Of(const wchar_t* text) {
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  // 0 is a failed conversion and 1 an empty text, the zero alone.
  if (bytes <= 1) {
    return {};
  }
  std::string utf8(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), bytes, nullptr, nullptr);
  utf8.pop_back();  // the terminating zero
  return utf8;
}

}  // namespace

// A wildcard address sets the family alone and leaves interfaceIndex unset. A specific one must be
// found on an adapter, which gives the index and the name, or the call fails.
base::Result<AnnounceScope, std::string> announceScopeFor(const ListenAddress& address) {
  AnnounceScope scope;
  if (isWildcard(address)) {
    // "::" takes IPv4 connections too: the daemon's IPv6 sockets are dual-stack on Windows as well.
    scope.family = address.ipv6 ? AnnounceScope::Family::Any : AnnounceScope::Family::IPv4;
    return scope;
  }
  scope.family = address.ipv6 ? AnnounceScope::Family::IPv6 : AnnounceScope::Family::IPv4;
  // The size the system asks for may grow between two calls, as interfaces come: asked again.
  ULONG size = 16 * 1024;
  std::vector<unsigned char> buffer;
  // Starts as an overflow so that the loop makes its first call.
  ULONG result = ERROR_BUFFER_OVERFLOW;
  for (int attempt = 0; attempt < 4 && result == ERROR_BUFFER_OVERFLOW; ++attempt) {
    // size goes both ways: on an overflow the system writes the length it needs there, and the
    // next round resizes to it. A fourth overflow ends the loop and is reported as an error below.
    buffer.resize(size);
    result = GetAdaptersAddresses(
        address.ipv6 ? AF_INET6 : AF_INET,
        GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER, nullptr,
        reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
  }
  if (result != NO_ERROR) {
    return base::fail(std::string("cannot list the network interfaces (error ")
                          .append(std::to_string(result))
                          .append(")"));
  }
  // The inner break leaves only the address list; the test of interfaceIndex is what ends the walk
  // over the adapters.
  for (auto* adapter = reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(buffer.data());
       adapter != nullptr && !scope.interfaceIndex; adapter = adapter->Next) {
    for (auto* unicast = adapter->FirstUnicastAddress; unicast != nullptr;
         unicast = unicast->Next) {
      if (unicast->Address.lpSockaddr != nullptr && holds(unicast->Address.lpSockaddr, address)) {
        // An adapter has a separate index for each protocol, and 0 means it does not run that one,
        // which the check below counts as not found.
        scope.interfaceIndex = address.ipv6 ? adapter->Ipv6IfIndex : adapter->IfIndex;
        scope.interfaceName = utf8Of(adapter->FriendlyName);
        break;
      }
    }
  }
  if (!scope.interfaceIndex || *scope.interfaceIndex == 0) {
    return base::fail("no network interface holds " + address.host + ", so nobody could reach it");
  }
  return scope;
}

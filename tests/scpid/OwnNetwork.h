// Tests that need port 111 bind it in a network namespace of their own, so that no other test or
// service on the machine meets it; that needs root (CAP_SYS_ADMIN) or user namespaces. Where it
// cannot be had, such a test is skipped with a message; with CI=true it fails instead.
#pragma once

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace testing_network {

inline bool inCi() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string(ci) == "true";
}

// The calling thread into a network namespace of its own, its loopback interface up; threads it
// starts afterwards are in it too. The problem says why not.
inline std::string enterOwnNetwork() {
  // As root, a network namespace alone; otherwise inside a user namespace of its own, where the
  // system lets users make one (the process has one thread yet).
  if (::unshare(CLONE_NEWNET) != 0 && ::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) {
    return std::string("cannot make a network namespace (needs root, or user namespaces): ") +
           std::strerror(errno);
  }
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  const bool up = fd >= 0 && ::ioctl(fd, SIOCGIFFLAGS, &request) == 0 &&
                  (request.ifr_flags |= IFF_UP, ::ioctl(fd, SIOCSIFFLAGS, &request) == 0);
  const std::string problem = up ? "" : std::string("cannot bring lo up: ") + std::strerror(errno);
  if (fd >= 0) {
    ::close(fd);
  }
  return problem;
}

}  // namespace testing_network

#define SKIP_OR_FAIL(why)                           \
  do {                                              \
    if (testing_network::inCi()) {                  \
      FAIL() << (why) << " (CI=true: it must run)"; \
    }                                               \
    GTEST_SKIP() << (why);                          \
  } while (false)

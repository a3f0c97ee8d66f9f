#include "scpid/RpcTcpService.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <utility>
#include <vector>

#include "scpid/RpcSocket.h"

namespace {

constexpr std::size_t ReadChunkBytes = 16 * 1024;

}  // namespace

RpcTcpService::RpcTcpService(MainLoop& loop, std::string name, Limits limits, Handlers handlers)
    : loop_(loop), name_(std::move(name)), limits_(limits), handlers_(std::move(handlers)) {}

RpcTcpService::~RpcTcpService() {
  for (auto& [fd, connection] : connections_) {
    loop_.unwatch(fd);
    ::close(fd);
  }
  for (const int fd : {listenFd_, timerFd_}) {
    if (fd >= 0) {
      loop_.unwatch(fd);
      ::close(fd);
    }
  }
}

base::Result<void, std::string> RpcTcpService::listen(const ListenAddress& address) {
  auto bound = bindRpcSocket(address, SOCK_STREAM);
  if (!bound) {
    return base::fail(bound.problem());
  }
  timerFd_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  if (timerFd_ < 0) {
    ::close(bound->fd);
    return base::fail(name_ + ": cannot make a timer");
  }
  listenFd_ = bound->fd;
  port_ = bound->port;
  loop_.watch(listenFd_, POLLIN, [this](short) { acceptConnections(); });
  loop_.watch(timerFd_, POLLIN, [this](short) {
    std::uint64_t expirations = 0;
    [[maybe_unused]] const ssize_t got = ::read(timerFd_, &expirations, sizeof expirations);
    retryDeferred();
  });
  return {};
}

void RpcTcpService::acceptConnections() {
  for (;;) {
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    const int fd = ::accept4(listenFd_, reinterpret_cast<sockaddr*>(&peer), &length,
                             SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      return;  // none left, or one reset before it was taken
    }
    if (connections_.size() >= limits_.connections) {
      handlers_.log(name_ + ": refused " + socketPeerText(peer) + ": " +
                    std::to_string(limits_.connections) + " connections already");
      ::close(fd);
      continue;
    }
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    auto connection = std::make_unique<Connection>();
    connection->fd = fd;
    connection->caller = nextCaller_++;
    connection->peer = socketPeerText(peer);
    connection->reader = std::make_unique<rpc::RecordReader>(limits_.recordBytes);
    Connection& raw = *connection;
    connections_.emplace(fd, std::move(connection));
    watchConnection(raw);
  }
}

void RpcTcpService::watchConnection(const Connection& connection) {
  short events = connection.records.empty() ? POLLIN : 0;
  if (connection.deferredUntil && !connection.nextCallWaiting) {
    events |= POLLIN;  // its peer's leaving, while the call waits
  }
  if (!connection.unsent.empty()) {
    events |= POLLOUT;
  }
  loop_.watch(connection.fd, events,
              [this, fd = connection.fd](short revents) { serveConnection(fd, revents); });
}

void RpcTcpService::serveConnection(int fd, short revents) {
  const auto found = connections_.find(fd);
  if (found == connections_.end()) {
    return;
  }
  Connection& connection = *found->second;
  if ((revents & (POLLHUP | POLLERR)) != 0 && !connection.records.empty()) {
    // Gone while its calls waited: poll says so whatever it is watched for.
    closeConnection(fd, "gone");
    return;
  }
  if ((revents & POLLIN) != 0 && !connection.records.empty() && connection.deferredUntil) {
    if (peerLeft(connection)) {
      closeConnection(fd, "gone");
      return;
    }
    connection.nextCallWaiting = true;
  }
  if ((revents & (POLLIN | POLLHUP | POLLERR)) != 0 && connection.records.empty() &&
      !readFrom(connection)) {
    closeConnection(fd, connection.reader->broken() ? "let go: a record past its bound" : "gone");
    return;
  }
  if (!flush(connection)) {
    closeConnection(fd, "gone while answered");
    return;
  }
  if (!connection.records.empty() && !connection.deferredUntil) {
    askForTurn(connection);
  }
  watchConnection(connection);
}

bool RpcTcpService::readFrom(Connection& connection) {
  std::array<std::uint8_t, ReadChunkBytes> buffer;
  const ssize_t got = ::recv(connection.fd, buffer.data(), buffer.size(), 0);
  if (got == 0) {
    return false;
  }
  if (got < 0) {
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
  }
  return connection.reader->feed(std::span(buffer.data(), static_cast<std::size_t>(got)),
                                 [&](std::span<const std::uint8_t> record) {
                                   connection.records.emplace_back(record.begin(), record.end());
                                 });
}

bool RpcTcpService::peerLeft(const Connection& connection) {
  std::uint8_t byte = 0;
  const ssize_t got = ::recv(connection.fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  return got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

void RpcTcpService::askForTurn(Connection& connection) {
  if (connection.turnAsked) {
    return;
  }
  connection.turnAsked = true;
  loop_.soon(
      [this, alive = std::weak_ptr<bool>(alive_), fd = connection.fd, caller = connection.caller] {
        if (!alive.lock()) {
          return;
        }
        const auto found = connections_.find(fd);
        if (found == connections_.end() || found->second->caller != caller) {
          return;
        }
        Connection& served = *found->second;
        served.turnAsked = false;
        if (served.deferredUntil) {
          return;
        }
        if (!serveFront(served, true)) {
          closeConnection(fd, "let go: it does not read its replies");
          return;
        }
        serveConnection(fd, 0);
      });
}

bool RpcTcpService::serveFront(Connection& connection, bool mayWait) {
  if (connection.records.empty()) {
    return true;
  }
  const rpc::Served served =
      handlers_.serve(connection.records.front(), rpc::CallContext{connection.caller, mayWait});
  if (served.deferredFor) {
    if (!connection.deferredUntil) {
      connection.deferredUntil = Clock::now() + *served.deferredFor;
      armTimer();
    }
    return true;
  }
  connection.deferredUntil.reset();
  connection.nextCallWaiting = false;
  connection.records.pop_front();
  if (served.reply) {
    const rpc::Bytes framed = rpc::frameRecord(*served.reply);
    connection.unsent.insert(connection.unsent.end(), framed.begin(), framed.end());
  }
  return connection.unsent.size() <= limits_.unsentBytes;
}

void RpcTcpService::retryDeferred() {
  const auto now = Clock::now();
  std::vector<int> waiting;
  for (const auto& [fd, connection] : connections_) {
    if (connection->deferredUntil) {
      waiting.push_back(fd);
    }
  }
  for (const int fd : waiting) {
    const auto found = connections_.find(fd);
    if (found == connections_.end()) {
      continue;
    }
    Connection& connection = *found->second;
    if (!serveFront(connection, now < *connection.deferredUntil)) {
      closeConnection(fd, "let go: it does not read its replies");
      continue;
    }
    if (!connection.deferredUntil) {
      serveConnection(fd, 0);
    }
  }
  armTimer();
}

void RpcTcpService::armTimer() {
  std::optional<Clock::time_point> earliest;
  for (const auto& [fd, connection] : connections_) {
    if (connection->deferredUntil && (!earliest || *connection->deferredUntil < *earliest)) {
      earliest = connection->deferredUntil;
    }
  }
  itimerspec when{};
  if (earliest) {
    // At least a nanosecond: a zero time disarms the timer.
    const auto left =
        std::max(std::chrono::nanoseconds(1),
                 std::chrono::duration_cast<std::chrono::nanoseconds>(*earliest - Clock::now()));
    when.it_value.tv_sec = static_cast<time_t>(left.count() / 1'000'000'000);
    when.it_value.tv_nsec = static_cast<long>(left.count() % 1'000'000'000);
  }
  ::timerfd_settime(timerFd_, 0, &when, nullptr);
}

bool RpcTcpService::flush(Connection& connection) {
  while (!connection.unsent.empty()) {
    const ssize_t sent = ::send(connection.fd, connection.unsent.data(), connection.unsent.size(),
                                MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0) {
      return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    }
    connection.unsent.erase(connection.unsent.begin(), connection.unsent.begin() + sent);
  }
  return true;
}

void RpcTcpService::closeConnection(int fd, const std::string& why) {
  const auto found = connections_.find(fd);
  if (found == connections_.end()) {
    return;
  }
  const rpc::CallerId caller = found->second->caller;
  if (why != "gone") {
    handlers_.log(name_ + ": " + found->second->peer + " " + why);
  }
  loop_.unwatch(fd);
  ::close(fd);
  connections_.erase(found);
  if (handlers_.gone) {
    handlers_.gone(caller);
  }
}

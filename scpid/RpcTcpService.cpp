/*
 * Serves RPC calls over TCP on the loop's thread. Received bytes are cut into records, the front
 * record of a connection goes to the serve handler, and its framed reply is queued in unsent and
 * flushed. A connection's calls are answered in order, one per turn of the loop; a call the
 * handler defers stays at the front, holding back those behind it, until retryDeferred() gets an
 * answer. closeConnection() destroys the Connection, so no reference to one may be used after it.
 */
#include "scpid/RpcTcpService.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "scpid/RpcSocket.h"
#include "scpid/os/Sockets.h"

namespace {

constexpr std::size_t ReadChunkBytes = 16 * 1024;

}  // namespace

RpcTcpService::RpcTcpService(MainLoop& loop, std::string name, Limits limits, Handlers handlers)
    : loop_(loop), name_(std::move(name)), limits_(limits), handlers_(std::move(handlers)) {}

// The handlers are not told of the connections closed here. Turns still queued with loop_.soon()
// find alive_ expired and do nothing.
RpcTcpService::~RpcTcpService() {
  for (auto& [fd, connection] : connections_) {
    loop_.unwatch(fd);
    net::closeSocket(fd);
  }
  if (listenFd_ >= 0) {
    loop_.unwatch(listenFd_);
    net::closeSocket(listenFd_);
  }
}

base::Result<void, std::string> RpcTcpService::listen(const ListenAddress& address) {
  auto bound = bindRpcSocket(address, SOCK_STREAM);
  if (!bound) {
    return base::fail(bound.problem());
  }
  timer_ = makeDeadlineTimer(loop_, [this] { retryDeferred(); });
  if (!timer_) {
    // The members are set only once both socket and timer exist, so the destructor would not close
    // this one.
    net::closeSocket(bound->fd);
    return base::fail(name_ + ": cannot make a timer");
  }
  listenFd_ = bound->fd;
  port_ = bound->port;
  loop_.watch(listenFd_, ReadyToRead, [this](short) { acceptConnections(); });
  return {};
}

void RpcTcpService::acceptConnections() {
  for (;;) {
    sockaddr_storage peer{};
    const int fd = net::acceptConnection(listenFd_, peer);
    if (fd < 0) {
      return;  // none left, or one reset before it was taken
    }
    // Over the limit a connection is still accepted and then closed; left in the queue, it would
    // keep the listening socket ready and wake the loop again and again.
    if (connections_.size() >= limits_.connections) {
      handlers_.log(name_ + ": refused " + socketPeerText(peer) + ": " +
                    std::to_string(limits_.connections) + " connections already");
      net::closeSocket(fd);
      continue;
    }
    net::sendWithoutDelay(fd);
    auto connection = std::make_unique<Connection>();
    connection->fd = fd;
    // The system reuses descriptor numbers after a close, so this number is what tells a new
    // connection from an earlier one on the same fd.
    connection->caller = nextCaller_++;
    connection->peer = socketPeerText(peer);
    connection->reader = std::make_unique<rpc::RecordReader>(limits_.recordBytes);
    Connection& raw = *connection;
    connections_.emplace(fd, std::move(connection));
    watchConnection(raw);
  }
}

// While records wait, no more are read, so a peer that sends faster than it is served is held back
// by TCP instead of filling memory.
void RpcTcpService::watchConnection(const Connection& connection) {
  short events = connection.records.empty() ? ReadyToRead : 0;
  // Once bytes of a further call have arrived they stay unread, and watching for them would wake
  // the loop without pause; nextCallWaiting ends that until the deferred call is answered.
  if (connection.deferredUntil && !connection.nextCallWaiting) {
    events |= ReadyToRead;  // its peer's leaving, while the call waits
  }
  if (!connection.unsent.empty()) {
    events |= ReadyToWrite;
  }
  loop_.watch(connection.fd, events,
              [this, fd = connection.fd](short revents) { serveConnection(fd, revents); });
}

// Runs on the loop's events, and with revents of 0 after a call was served, which skips the
// reading and only sends replies and asks for the next turn.
void RpcTcpService::serveConnection(int fd, short revents) {
  const auto found = connections_.find(fd);
  if (found == connections_.end()) {
    return;
  }
  Connection& connection = *found->second;
  if ((revents & (ReadyHungUp | ReadyFailed)) != 0 && !connection.records.empty()) {
    // Gone while its calls waited: poll says so whatever it is watched for.
    closeConnection(fd, "gone");
    return;
  }
  // Readable during a deferral means either that the peer has closed or that it has sent more;
  // only the first ends the connection.
  if ((revents & ReadyToRead) != 0 && !connection.records.empty() && connection.deferredUntil) {
    if (peerLeft(connection)) {
      closeConnection(fd, "gone");
      return;
    }
    connection.nextCallWaiting = true;
  }
  // A hang-up without waiting records still reads, so calls sent just before the peer left are
  // taken in.
  if ((revents & (ReadyToRead | ReadyHungUp | ReadyFailed)) != 0 && connection.records.empty() &&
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

// Reads at most one chunk, which may complete several records or none. False means that the
// connection must be closed: the peer is gone, or the reader refused the bytes, which broken()
// then tells apart.
bool RpcTcpService::readFrom(Connection& connection) {
  std::array<std::uint8_t, ReadChunkBytes> buffer;
  const net::Transfer got = net::receiveSome(connection.fd, buffer.data(), buffer.size());
  if (got.outcome != net::Transfer::Outcome::Moved) {
    return got.outcome == net::Transfer::Outcome::WouldBlock;
  }
  return connection.reader->feed(std::span(buffer.data(), got.bytes),
                                 [&](std::span<const std::uint8_t> record) {
                                   connection.records.emplace_back(record.begin(), record.end());
                                 });
}

bool RpcTcpService::peerLeft(const Connection& connection) {
  return net::peerHasClosed(connection.fd);
}

// Serving through the loop, one call at a time, lets other connections in between the calls of one
// that sent many. turnAsked keeps a single turn queued per connection.
void RpcTcpService::askForTurn(Connection& connection) {
  if (connection.turnAsked) {
    return;
  }
  connection.turnAsked = true;
  loop_.soon(
      [this, alive = std::weak_ptr<bool>(alive_), fd = connection.fd, caller = connection.caller] {
        // Checked before any member is touched, since the service may have been destroyed while
        // the turn was queued.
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

// Puts the front record to the handler; it is removed only once answered, so a deferred call is
// offered again whole. False means that more replies are unsent than the limit allows.
bool RpcTcpService::serveFront(Connection& connection, bool mayWait) {
  if (connection.records.empty()) {
    return true;
  }
  const rpc::Served served =
      handlers_.serve(connection.records.front(), rpc::CallContext{connection.caller, mayWait});
  if (served.deferredFor) {
    // The deadline is set at the first deferral only: a call deferred for 2 s and tried again
    // after 1.5 s has 0.5 s left, not another 2.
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
  // Collected first, because closing a connection erases it from the map being walked; each is
  // looked up again for the same reason.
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
    // At or past its deadline the call is offered with mayWait false.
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

// One timer serves all the connections, set for the earliest deadline, so it must be armed anew
// whenever the deadlines change.
void RpcTcpService::armTimer() {
  std::optional<Clock::time_point> earliest;
  for (const auto& [fd, connection] : connections_) {
    if (connection->deferredUntil && (!earliest || *connection->deferredUntil < *earliest)) {
      earliest = connection->deferredUntil;
    }
  }
  timer_->setFor(earliest);
}

// A send may take only part: of 1000 bytes with 600 sent, the last 400 stay in front. When the
// socket is full this is still a success, and watchConnection() then waits for ReadyToWrite.
bool RpcTcpService::flush(Connection& connection) {
  while (!connection.unsent.empty()) {
    const net::Transfer sent =
        net::sendSome(connection.fd, connection.unsent.data(), connection.unsent.size());
    if (sent.outcome != net::Transfer::Outcome::Moved) {
      return sent.outcome == net::Transfer::Outcome::WouldBlock;
    }
    connection.unsent.erase(connection.unsent.begin(),
                            connection.unsent.begin() + static_cast<std::ptrdiff_t>(sent.bytes));
  }
  return true;
}

void RpcTcpService::closeConnection(int fd, const std::string& why) {
  const auto found = connections_.find(fd);
  if (found == connections_.end()) {
    return;
  }
  // Copied before the erase, as the handler is told last, when the connection is no longer in the
  // map.
  const rpc::CallerId caller = found->second->caller;
  if (why != "gone") {
    handlers_.log(name_ + ": " + found->second->peer + " " + why);
  }
  // Unwatched before the close, after which the same number may belong to another socket.
  loop_.unwatch(fd);
  net::closeSocket(fd);
  connections_.erase(found);
  if (handlers_.gone) {
    handlers_.gone(caller);
  }
}
